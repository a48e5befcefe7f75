// Command-line access to the KiCad text converters and readers, for tests
// and scripts:
//   npx tsx tools/kicad-text.ts fp FILE.json        footprint text of a qmfp document
//   npx tsx tools/kicad-text.ts sym FILE.ndjson     symbol library text of a symbol_ndjson document
//   npx tsx tools/kicad-text.ts normalize FILE      a KiCad file laid out as KiCad writes it
//   npx tsx tools/kicad-text.ts parse FILE          one JSON line describing a KiCad file
//   npx tsx tools/kicad-text.ts render fp|sym FILE OUT.png [--size WxH] [--hide LAYER,...]
//                                                   FILE drawn by the preview element in chromium
// Errors go to standard error with exit code 1.
import { readFileSync } from "node:fs";
import { commands } from "./kicad-text/commands.ts";
import { render } from "./kicad-text/render.ts";

function main(argv: string[]): number {
  const [name, file] = argv;
  const command = name === undefined ? undefined : commands[name];
  if (!command || file === undefined) {
    process.stderr.write(`usage: kicad-text.ts ${Object.keys(commands).join("|")} FILE\n`);
    return 1;
  }
  try {
    process.stdout.write(command(readFileSync(file, "utf8"), file));
    return 0;
  } catch (e) {
    process.stderr.write(`${e instanceof Error ? e.message : String(e)}\n`);
    return 1;
  }
}

const argv = process.argv.slice(2);
if (argv[0] === "render") {
  render(argv.slice(1)).then(
    (code) => (process.exitCode = code),
    (e) => {
      process.stderr.write(`${e instanceof Error ? e.message : String(e)}\n`);
      process.exitCode = 1;
    },
  );
} else {
  process.exitCode = main(argv);
}
