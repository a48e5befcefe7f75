// Acceptance by real KiCad: converts a fixed set of part documents with the
// page's converters and has KiCad 9's kicad-cli load every result
// (`kicad-cli fp upgrade`, `kicad-cli sym upgrade`). A document passes when
// kicad-cli exits 0, writes its output and keeps every pad, graphic item,
// symbol and pin we wrote, and when KiCad's re-saved file, read back with the
// canvas library's readers, has the pads (number, kind, place, size,
// rotation, drill, layers) and pins (number, name, place, length, angle)
// that our own text reads back as. KiCad adds uuids and empty properties,
// reorders items and layer lists and rounds to its grid; those differences
// are allowed.
//
//   npx tsx tools/kicad-accept/accept.ts [--out DIR] [--build DIR] [--sim URL --lcsc N,N,...]
//
// --out DIR    work folder (default .cache/kicad-accept); inputs in DIR/in,
//              KiCad's re-saved files in DIR/out
// --build DIR  build folder (default $BUILD or build/): when it holds
//              gen-library and parts-api-sim, a sample library is generated,
//              the simulator started on it, and the import texts of one part
//              per package (symbol_ndjson and footprint_qmfp from /detail/)
//              join the set
// --sim URL    a simulator already running: take the parts given with --lcsc
//
// kicad-cli is installed with tools/kicad-corpus/fetch.sh when missing.
// Exit status: 0 all loaded, 1 some failed, 77 skipped because KiCad 9
// cannot be had here (the message says why).

import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { join, resolve } from "node:path";
import { ioFor } from "@quillmar/canvas";
import { qmfpToKicadMod } from "../../ui/src/lib/kicad/footprint.ts";
import { prepareImport } from "../../ui/src/lib/kicad/import.ts";
import { symbolNdjsonToKicadSym } from "../../ui/src/lib/kicad/symbol.ts";
import { footprintDocuments, symbolDocuments } from "./documents.ts";

const ROOT = resolve(import.meta.dirname, "../..");
export const SKIPPED = 77;

interface Case {
  kind: "fp" | "sym";
  id: string;
  text: string;
}

function arg(argv: string[], name: string): string | undefined {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : undefined;
}

function kicadCli(): string | null {
  const has = () => spawnSync("kicad-cli", ["version"], { encoding: "utf8" });
  let v = has();
  if (v.status !== 0 || !v.stdout.startsWith("9.")) {
    const fetch = spawnSync("bash", [join(ROOT, "tools/kicad-corpus/fetch.sh"), "cli"], { encoding: "utf8" });
    if (fetch.status !== 0) {
      process.stderr.write(fetch.stderr);
      return null;
    }
    v = has();
  }
  return v.status === 0 && v.stdout.startsWith("9.") ? v.stdout.trim() : null;
}

async function simCases(url: string, lcscs: string[]): Promise<Case[]> {
  const cases: Case[] = [];
  for (const lcsc of lcscs) {
    const res = await fetch(`${url.replace(/\/$/u, "")}/detail/${encodeURIComponent(lcsc)}`);
    if (!res.ok) throw new Error(`simulator: /detail/${lcsc} answered ${res.status}`);
    const detail = (await res.json()) as { symbol_ndjson?: string | null; footprint_qmfp?: string | null };
    const payload = prepareImport(detail.symbol_ndjson, detail.footprint_qmfp, `C${lcsc}`, { lcscPartNumber: `C${lcsc}` });
    cases.push({ kind: "fp", id: `sim_C${lcsc}`, text: payload.footprintText });
    cases.push({ kind: "sym", id: `sim_C${lcsc}`, text: payload.symbolText });
  }
  return cases;
}

/** The first executable called `name` below the build folder, if any. */
function built(build: string, name: string): string | null {
  for (const p of [join(build, "tools", name, name), join(build, name), join(build, "tools", name)]) {
    if (existsSync(p) && spawnSync("test", ["-x", p]).status === 0 && spawnSync("test", ["-f", p]).status === 0) return p;
  }
  return null;
}

/** Part numbers of the sample library, one per package, at most `limit`. */
function samplePartNumbers(library: string, limit: number): string[] {
  const q = spawnSync(
    "sqlite3",
    ["-readonly", library, `SELECT MIN(lcsc) FROM parts WHERE has_cad GROUP BY package ORDER BY MIN(lcsc) LIMIT ${limit};`],
    { encoding: "utf8" },
  );
  if (q.status !== 0) throw new Error(`sqlite3: ${q.stderr.trim()}`);
  return q.stdout.split("\n").map((l) => l.trim()).filter(Boolean);
}

/** Starts the simulator on `libraries`; resolves with its address and a stop function. */
function startSim(program: string, libraries: string): Promise<{ url: string; stop: () => void }> {
  const child = spawn(program, ["--port", "0", "--libraries", libraries], { stdio: ["ignore", "pipe", "ignore"] });
  return new Promise((resolvePromise, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error("simulator did not start")), 20_000);
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`simulator exited with ${code}`)));
    lines.once("line", (line) => {
      clearTimeout(timer);
      const m = /listening on (127\.0\.0\.1:\d+)/u.exec(line);
      if (!m) return reject(new Error(`simulator said: ${line}`));
      resolvePromise({ url: `http://${m[1]}`, stop: () => child.kill("SIGTERM") });
    });
  });
}

async function simulatorCases(build: string, work: string): Promise<Case[]> {
  const gen = built(build, "gen-library");
  const sim = built(build, "parts-api-sim");
  if (!gen || !sim) {
    process.stdout.write(`kicad-accept: no simulator parts (gen-library or parts-api-sim not built in ${build})\n`);
    return [];
  }
  const libraries = join(work, "sim");
  mkdirSync(libraries, { recursive: true });
  const library = join(libraries, "sample.sqlite3");
  const g = spawnSync(gen, ["--parts", "2000", "--seed", "7", library], { encoding: "utf8" });
  if (g.status !== 0) throw new Error(`gen-library: ${g.stderr.trim()}`);
  const { url, stop } = await startSim(sim, libraries);
  try {
    return await simCases(url, samplePartNumbers(library, 40));
  } finally {
    stop();
  }
}

function ownCases(): Case[] {
  const cases: Case[] = [];
  for (const { id, doc } of footprintDocuments()) cases.push({ kind: "fp", id, text: qmfpToKicadMod(doc) });
  for (const { id, ndjson } of symbolDocuments()) cases.push({ kind: "sym", id, text: symbolNdjsonToKicadSym(ndjson, id) });
  // The import's own texts: footprint link and sourcing properties.
  const soic = footprintDocuments().find((d) => d.id === "SOIC-8")!;
  const ne555 = symbolDocuments().find((d) => d.id === "NE555DR")!;
  const payload = prepareImport(ne555.ndjson, JSON.stringify(soic.doc), "NE555DR", {
    datasheet: "https://www.ti.com/lit/ds/symlink/ne555.pdf",
    description: "Single precision timer\nsecond line",
    manufacturer: "Texas Instruments",
    mpn: "NE555DR",
    distributorLink1: "https://www.mouser.com/ProductDetail/595-NE555DR",
    distributorLink2: "https://www.digikey.com/product-detail/en/296-1346-1-ND",
    lcscPartNumber: "C46749",
  });
  cases.push({ kind: "sym", id: "import_NE555DR", text: payload.symbolText });
  return cases;
}

const count = (text: string, re: RegExp): number => (text.match(re) ?? []).length;

/** What KiCad must keep of our text: items by kind. */
function census(kind: Case["kind"], text: string): Record<string, number> {
  if (kind === "fp") {
    return {
      pad: count(text, /^\t\(pad /gmu),
      fp_line: count(text, /^\t\(fp_line\b/gmu),
      fp_rect: count(text, /^\t\(fp_rect\b/gmu),
      fp_circle: count(text, /^\t\(fp_circle\b/gmu),
      fp_arc: count(text, /^\t\(fp_arc\b/gmu),
      fp_poly: count(text, /^\t\(fp_poly\b/gmu),
      fp_text: count(text, /^\t\(fp_text\b/gmu),
    };
  }
  return {
    // Top-level symbols only: KiCad leaves out unit blocks that hold nothing.
    symbol: count(text, /^\t*\(symbol "(?:[^"\\]|\\.)*(?<!_\d+_\d+)"/gmu),
    pin: count(text, /^\t*\(pin /gmu),
    rectangle: count(text, /^\t*\(rectangle\b/gmu),
    circle: count(text, /^\t*\(circle\b/gmu),
    polyline: count(text, /^\t*\(polyline\b/gmu),
  };
}

/** KiCad keeps 1 nm in boards; angles it keeps to 0.001°. */
const TOLERANCE_MM = 0.001;
/** KiCad raises pad sizes below 1 µm (zero and negative ones too) to 1 µm. */
const MIN_PAD_SIZE_MM = 0.001;
const padSize = (v: number): number => Math.max(v, MIN_PAD_SIZE_MM);

type Signature = (string | number)[];

const angle = (deg: number): number => ((deg % 360) + 360) % 360;

function padSignatures(text: string): Signature[] {
  const fp = ioFor("kicad_mod").parse(text, "accept.kicad_mod");
  return fp.pads
    .map((p): Signature => [
      p.number ?? "", p.type, p.shape ?? "",
      p.at?.position.x ?? 0, p.at?.position.y ?? 0, angle(p.at?.rotation ?? 0),
      padSize(p.size?.x ?? 0), padSize(p.size?.y ?? 0),
      p.drill ? `${p.drill.oval ? "oval" : "circle"}` : "none",
      p.drill?.diameter ?? 0, p.drill?.oval ? p.drill.width : 0, p.drill?.offset.x ?? 0, p.drill?.offset.y ?? 0,
      [...(p.layers ?? [])].sort().join(" "),
    ])
    .sort(compareSignatures);
}

function pinSignatures(text: string): Signature[] {
  const lib = ioFor("kicad_sym").parse(text, "accept.kicad_sym");
  return lib.symbols
    .flatMap((s) => [s, ...s.children])
    .flatMap((s) => s.pins)
    .map((p): Signature => [
      p.number.text, p.name.text, p.at?.position.x ?? 0, p.at?.position.y ?? 0, angle(p.at?.rotation ?? 0), p.length ?? 0,
    ])
    .sort(compareSignatures);
}

function compareSignatures(a: Signature, b: Signature): number {
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (typeof x === "number" && typeof y === "number") {
      if (Math.abs(x - y) > TOLERANCE_MM) return x - y;
    } else if (x !== y) {
      return String(x) < String(y) ? -1 : 1;
    }
  }
  return 0;
}

/** The first difference between our model and KiCad's, if any. */
function modelDifference(kind: Case["kind"], ours: string, theirs: string): string | null {
  const read = kind === "fp" ? padSignatures : pinSignatures;
  const a = read(ours);
  const b = read(theirs);
  if (a.length !== b.length) return `${a.length} ${kind === "fp" ? "pads" : "pins"} read back as ${b.length}`;
  for (let i = 0; i < a.length; i++) {
    if (compareSignatures(a[i], b[i]) !== 0) return `${JSON.stringify(a[i])} became ${JSON.stringify(b[i])}`;
  }
  return null;
}

function check(cli: string, work: string, c: Case): string | null {
  const name = c.id.replace(/[^A-Za-z0-9_.-]/gu, "_");
  let input: string;
  let output: string;
  let outFile: string;
  if (c.kind === "fp") {
    input = join(work, "in", `${name}.pretty`);
    output = join(work, "out", `${name}.pretty`);
    mkdirSync(input, { recursive: true });
    writeFileSync(join(input, `${name}.kicad_mod`), c.text);
    outFile = join(output, `${name}.kicad_mod`);
  } else {
    mkdirSync(join(work, "in"), { recursive: true });
    input = join(work, "in", `${name}.kicad_sym`);
    output = join(work, "out", `${name}.kicad_sym`);
    writeFileSync(input, c.text);
    outFile = output;
  }
  mkdirSync(join(work, "out"), { recursive: true });
  const run = spawnSync(cli, [c.kind, "upgrade", "--force", "-o", output, input], { encoding: "utf8", timeout: 60_000 });
  if (run.status !== 0) return `kicad-cli exit ${run.status}: ${(run.stderr || run.stdout).trim()}`;
  if (!existsSync(outFile)) return `kicad-cli wrote no ${outFile}`;
  const saved = readFileSync(outFile, "utf8");
  const ours = census(c.kind, c.text);
  const theirs = census(c.kind, saved);
  const lost = Object.keys(ours).filter((k) => ours[k] !== theirs[k]);
  if (lost.length) return `KiCad kept different items: ${lost.map((k) => `${k} ${ours[k]} -> ${theirs[k]}`).join(", ")}`;
  return modelDifference(c.kind, c.text, saved);
}

async function main(argv: string[]): Promise<number> {
  // The readers report every parse on the console.
  console.info = () => {};
  console.debug = () => {};
  const version = kicadCli();
  if (!version) {
    process.stdout.write("kicad-accept: skipped: KiCad 9's kicad-cli cannot be had on this machine\n");
    return SKIPPED;
  }
  const work = resolve(arg(argv, "--out") ?? join(ROOT, ".cache/kicad-accept"));
  rmSync(work, { recursive: true, force: true });
  const cases = ownCases();
  const sim = arg(argv, "--sim");
  if (sim) cases.push(...(await simCases(sim, (arg(argv, "--lcsc") ?? "").split(",").filter(Boolean))));
  else cases.push(...(await simulatorCases(resolve(arg(argv, "--build") ?? process.env.BUILD ?? join(ROOT, "build")), work)));

  let failed = 0;
  for (const c of cases) {
    const fault = check("kicad-cli", work, c);
    if (fault) failed++;
    process.stdout.write(`${fault ? "FAIL" : "ok  "} ${c.kind} ${c.id}${fault ? `: ${fault}` : ""}\n`);
  }
  process.stdout.write(
    `kicad-accept: KiCad ${version}: ${cases.length - failed} of ${cases.length} documents loaded (files in ${work})\n`,
  );
  return failed ? 1 : 0;
}

main(process.argv.slice(2)).then(
  (code) => (process.exitCode = code),
  (e: unknown) => {
    process.stderr.write(`kicad-accept: ${e instanceof Error ? e.message : String(e)}\n`);
    process.exitCode = 1;
  },
);

