// Reads {part, detail, config} as JSON on standard input and prints the
// import payload the page builds for it (the page's own import preparation).
import { buildSourcingFields, fallbackPartName, prepareImport } from "../../../ui/src/lib/kicad/import.ts";

let input = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => (input += chunk));
process.stdin.on("end", () => {
  const { part, detail, config } = JSON.parse(input);
  const fields = buildSourcingFields(part, detail, config);
  const prepared = prepareImport(detail.symbol_ndjson, detail.footprint_qmfp, fallbackPartName(part), fields);
  process.stdout.write(JSON.stringify(prepared));
});
