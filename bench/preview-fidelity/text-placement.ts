// Text placement against KiCad 9, stroke by stroke: fixture footprints and
// symbols whose texts each vary one thing (size, thickness, bold, italic,
// alignment, angle, overbar, sub/superscript, line count; symbol fields,
// body texts, pin names and numbers) are plotted by kicad-cli to SVG and
// painted by our painters into the recording renderer; each text's strokes
// are compared in order. A reference line of known position in each fixture
// gives the SVG's origin. Prints, per text, the mean difference KiCad − ours
// (mm, x right, y down on the page) and the largest deviation from it.
//
// Usage: npx tsx bench/preview-fidelity/text-placement.ts [--out DIR] [--only TEXT] [--strokes]
// Needs kicad-cli 9 (tools/kicad-corpus/fetch.sh cli). Exits 1 when some text
// differs by more than 0.00025 mm: the SVG's four decimals, and KiCad's own
// rounding of schematic coordinates to 0.0001 mm, which shows on the lower
// lines of multi-line symbol texts.
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { LogLevel, type Renderer, StrokeFont, type TextAttributes, type Vec2, parser_log } from "@quillmar/canvas";
import { paintBoard, previewBoard } from "../../canvas/test/support/preview-board.ts";
import { paintSchematic, PREVIEW_AT, previewSchematic } from "../../canvas/test/support/preview-schematic.ts";
import type { RecordingRenderer } from "../../canvas/test/support/recording-renderer.ts";
import { FP_CASES, SYM_CASES, type FpCase, type SymCase } from "./text-cases.ts";
import { optionValue } from "../lib/options.mjs";

const ROOT = join(import.meta.dirname, "..", "..");
const OUT = optionValue("--out", join(ROOT, ".cache/text-placement"));
const ONLY = optionValue("--only", "");
const SHOW_STROKES = process.argv.includes("--strokes");
const PRECISION = 0.00025;

type Segment = [number, number, number, number];
interface Drawn {
  text: string;
  segments: Segment[];
  /** The stroke colour as #RRGGBB. */
  color?: string;
}

/** The footprint's reference line and the symbol's reference polyline (mm, page coordinates). */
const FP_REF = { x: -5, y: -5, length: 1 };
const SYM_REF = { x: -10, y: -10, length: 1.2345 };

function kicadCli(args: string[]): void {
  const run = spawnSync("kicad-cli", args, { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`kicad-cli ${args.join(" ")}: ${run.stdout}${run.stderr}`);
}

const segmentsOf = (points: number[][]): Segment[] =>
  points.slice(1).map((p, i) => [points[i][0], points[i][1], p[0], p[1]]);

const numbers = (d: string) => (d.match(/-?[\d.]+/g) ?? []).map(Number);
const pairs = (v: number[]) => v.flatMap((_, i) => (i % 2 ? [] : [[v[i], v[i + 1]]]));

const unescape = (s: string) =>
  s.replace(/&#x([0-9a-f]+);/gi, (_, h) => String.fromCodePoint(parseInt(h, 16))).replace(/&quot;/g, '"').replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");

/** A recorded CSS colour ("rgba(r, g, b, a)") as #RRGGBB. */
const hexOf = (css: string) =>
  `#${(css.match(/\d+/g) ?? []).slice(0, 3).map((v) => Number(v).toString(16).padStart(2, "0")).join("").toUpperCase()}`;

/** The stroked texts of an SVG in plotting order, and the origin shift found from the reference line. */
function readSvg(file: string, ref: { x: number; y: number; length: number }, y_up: boolean): { texts: Drawn[]; shift: [number, number] } {
  const svg = readFileSync(file, "utf8");
  const texts: Drawn[] = [];
  const rest = svg.replace(/<g class="stroked-text"><desc>([^<]*)<\/desc>([\s\S]*?)<\/g>/g, (_, desc: string, body: string, at: number) => {
    const segments = [...body.matchAll(/d="([^"]*)"/g)].flatMap((m) => segmentsOf(pairs(numbers(m[1]))));
    // The text's colour is that of the group it is plotted in: the last stroke colour before it.
    const color = [...svg.slice(0, at).matchAll(/stroke:(#[0-9A-Fa-f]{6})/g)].at(-1)?.[1].toUpperCase();
    texts.push({ text: unescape(desc), segments, color });
    return "";
  });
  for (const m of rest.matchAll(/d="([^"]*)"/g)) {
    const p = pairs(numbers(m[1]));
    if (p.length === 2 && Math.abs(p[1][0] - p[0][0] - ref.length) < 1e-3 && Math.abs(p[1][1] - p[0][1]) < 1e-6) {
      // The reference's page position: y down on the page, negated for a symbol's library y.
      const page_y = y_up ? -ref.y : ref.y;
      return { texts, shift: [p[0][0] - ref.x, p[0][1] - page_y] };
    }
  }
  throw new Error(`${file}: no reference line`);
}

/** Paints with our painters, grouping the recorded strokes by the text each StrokeFont.draw call drew. */
function ourTexts(paint: () => RecordingRenderer): Drawn[] {
  const drawn: Drawn[] = [];
  const draw = StrokeFont.prototype.draw;
  StrokeFont.prototype.draw = function (gfx: Renderer, text: string, position: Vec2, attributes: TextAttributes) {
    const rec = gfx as RecordingRenderer;
    const before = rec.shapes.length;
    draw.call(this, gfx, text, position, attributes);
    const shapes = rec.shapes.slice(before);
    const segments = shapes.flatMap((s) => segmentsOf(s.points.map((p) => [p.x, p.y])));
    const color = shapes.length ? hexOf(shapes[0].color) : undefined;
    // Painters draw a text once per view layer it shows on: keep one. Lines are joined by "|".
    const key = text.split("\n").join("|");
    const same = (d: Drawn) => d.text === key && JSON.stringify(d.segments) === JSON.stringify(segments);
    if (!drawn.some(same)) drawn.push({ text: key, segments, color });
  };
  try {
    paint();
  } finally {
    StrokeFont.prototype.draw = draw;
  }
  return drawn;
}

interface Row {
  fixture: string;
  text: string;
  /** Per line: the mean difference KiCad − ours along the text and down from it (mm). */
  lines: { along: number; down: number; groups?: Map<string, number> }[];
  spread: number;
  note: string;
}

/** Compares our texts with KiCad's, line by line in the text's own frame (angle in degrees). */
function compare(
  fixture: string,
  angle: number,
  theirs: Drawn[],
  shift: [number, number],
  ours: Drawn[],
  ours_shift: [number, number],
  colors = false,
): Row[] {
  const rows: Row[] = [];
  const pool = [...theirs];
  const rad = (angle * Math.PI) / 180;
  const [c, s] = [Math.cos(rad), Math.sin(rad)];
  for (const mine of ours) {
    // KiCad plots a multi-line text line by line; ours draws it in one call.
    const parts = mine.text.split("|").map((line) => {
      const i = pool.findIndex((t) => t.text === line);
      return i < 0 ? undefined : pool.splice(i, 1)[0];
    });
    const fail = (note: string) => rows.push({ fixture, text: mine.text, lines: [], spread: NaN, note });
    if (parts.some((p) => !p)) {
      fail("not in KiCad's plot");
      continue;
    }
    if (colors && parts.some((p) => p!.color !== mine.color)) {
      fail(`colour ${parts[0]!.color} against our ${mine.color}`);
      continue;
    }
    const count = parts.reduce((n, p) => n + p!.segments.length, 0);
    if (count !== mine.segments.length) {
      fail(`${count} segments against our ${mine.segments.length}`);
      continue;
    }
    let at = 0;
    let spread = 0;
    const lines = parts.map((part) => {
      const d = part!.segments.flatMap((k, i) => {
        const m = mine.segments[at + i];
        return [0, 2].map((j) => [k[j] - shift[0] - (m[j] - ours_shift[0]), k[j + 1] - shift[1] - (m[j + 1] - ours_shift[1])]);
      });
      if (SHOW_STROKES)
        part!.segments.forEach((k, i) =>
          console.log(`  ${part!.text} #${i} kicad ${k.map((v, j) => (v - shift[j % 2]).toFixed(4)).join(" ")} d ${d[2 * i].map((v) => v.toFixed(4)).join(" ")}`),
        );
      at += part!.segments.length;
      const dx = d.reduce((a, p) => a + p[0], 0) / d.length;
      const dy = d.reduce((a, p) => a + p[1], 0) / d.length;
      spread = Math.max(spread, ...d.map((p) => Math.hypot(p[0] - dx, p[1] - dy)));
      // Points that move alike, in the text's frame: one group when the line only moved.
      const groups = new Map<string, number>();
      for (const [x, y] of d) {
        const key = `${(x * c - y * s).toFixed(4)},${(x * s + y * c).toFixed(4)}`;
        groups.set(key, (groups.get(key) ?? 0) + 1);
      }
      return { along: dx * c - dy * s, down: dx * s + dy * c, groups };
    });
    rows.push({ fixture, text: mine.text, lines, spread, note: "" });
  }
  for (const left of pool) rows.push({ fixture, text: left.text, lines: [], spread: NaN, note: "only in KiCad's plot" });
  return rows;
}

const effects = (c: { size: number; thickness?: number; bold?: boolean; italic?: boolean; justify?: string }) =>
  `(effects (font (size ${c.size} ${c.size})${c.thickness ? ` (thickness ${c.thickness})` : ""}${c.bold ? " (bold yes)" : ""}${c.italic ? " (italic yes)" : ""})${c.justify ? ` (justify ${c.justify})` : ""})`;

const quote = (s: string) => JSON.stringify(s);

function footprintText(name: string, c: FpCase): string {
  const item =
    c.item === "property"
      ? `(property "Reference" ${quote(c.text)} (at 0 0 ${c.angle ?? 0}) (layer "F.SilkS") ${effects(c)})`
      : `(fp_text user ${quote(c.text)} (at 0 0 ${c.angle ?? 0}) (layer "F.SilkS") ${effects(c)})`;
  return `(footprint ${quote(name)} (version 20241229) (generator "pcbnew") (layer "F.Cu")
  ${item}
  (fp_line (start ${FP_REF.x} ${FP_REF.y}) (end ${FP_REF.x + FP_REF.length} ${FP_REF.y}) (stroke (width 0.05) (type solid)) (layer "F.SilkS"))
)
`;
}

const symbolLib = (symbols: string[]) =>
  `(kicad_symbol_lib (version 20241209) (generator "kicad_symbol_editor") (generator_version "9.0")\n${symbols.join("")})\n`;

function symbolEntry(name: string, c: SymCase): string {
  const ref = `(polyline (pts (xy ${SYM_REF.x} ${SYM_REF.y}) (xy ${SYM_REF.x + SYM_REF.length} ${SYM_REF.y})) (stroke (width 0.1) (type default)) (fill (type none)))`;
  return `  (symbol ${quote(name)} ${c.pin_names ?? ""} (exclude_from_sim no) (in_bom yes) (on_board yes)
    (property "Reference" ${quote(c.reference ?? "U")} (at ${c.field_at ?? "0 5.08 0"}) ${effects(c.field ?? { size: 1.27 })})
    (property "Value" ${quote(name)} (at 0 -5.08 0) (effects (font (size 1.27 1.27)) (hide yes)))
    (property "Footprint" "" (at 0 0 0) (effects (font (size 1.27 1.27)) (hide yes)))
    (property "Datasheet" "" (at 0 0 0) (effects (font (size 1.27 1.27)) (hide yes)))
    (property "Description" "" (at 0 0 0) (effects (font (size 1.27 1.27)) (hide yes)))
    (symbol ${quote(`${name}_0_1`)}
      ${ref}
      ${c.body ? `(text ${quote(c.body.text)} (at 0 0 ${(c.body.angle ?? 0) * 10}) ${effects(c.body)})` : ""}
      ${c.pin ?? ""}
    )
  )
`;
}

function main(): number {
  parser_log.level = LogLevel.ERROR;
  rmSync(OUT, { recursive: true, force: true });
  const pretty = join(OUT, "fixtures.pretty");
  mkdirSync(pretty, { recursive: true });
  const fps = FP_CASES.filter((c) => !ONLY || c.text.includes(ONLY));
  const syms = SYM_CASES.filter((c) => !ONLY || c.name.includes(ONLY));
  fps.forEach((c, i) => writeFileSync(join(pretty, `F${i}.kicad_mod`), footprintText(`F${i}`, c)));
  const rows: Row[] = [];
  if (fps.length) {
    kicadCli(["fp", "export", "svg", "--layers", "F.SilkS", "-o", join(OUT, "fp"), pretty]);
    fps.forEach((c, i) => {
      const name = `F${i}`;
      const fixture = readFileSync(join(pretty, `${name}.kicad_mod`), "utf8");
      const { texts, shift } = readSvg(join(OUT, "fp", `${name}.svg`), FP_REF, false);
      const ours = ourTexts(() => paintBoard(previewBoard(fixture)).gfx);
      rows.push(...compare(`${name} ${c.label}`, c.angle ?? 0, texts, shift, ours, [0, 0]));
    });
  }
  if (syms.length) {
    const file = join(OUT, "fixtures.kicad_sym");
    writeFileSync(file, symbolLib(syms.map((c) => symbolEntry(c.name, c))));
    const dir = join(OUT, "sym");
    mkdirSync(dir, { recursive: true });
    kicadCli(["sym", "export", "svg", "-o", dir, file]);
    for (const c of syms) {
      const { texts, shift } = readSvg(join(dir, `${c.name}_unit1.svg`), SYM_REF, true);
      // Our symbol stands at the preview position, y down: library (x, y) is page (X + x, Y − y).
      const ours = ourTexts(() => paintSchematic(previewSchematic(symbolLib([symbolEntry(c.name, c)]))).gfx);
      rows.push(...compare(`${c.name} ${c.label}`, 0, texts, shift, ours, [PREVIEW_AT.x, PREVIEW_AT.y], true));
    }
  }
  let bad = 0;
  const f = (v: number) => v.toFixed(4).padStart(7);
  for (const r of rows) {
    const ok = r.lines.length > 0 && r.spread <= PRECISION && r.lines.every((l) => Math.abs(l.along) <= PRECISION && Math.abs(l.down) <= PRECISION);
    if (!ok) bad++;
    const lines = r.lines
      .map((l) => (r.spread > PRECISION && l.groups ? [...l.groups].map(([k, n]) => `${k}×${n}`).join(" ") : `${f(l.along)} ${f(l.down)}`))
      .join(" |");
    console.log(`${ok ? "  " : "! "}${r.fixture.padEnd(40)} ${JSON.stringify(r.text).padEnd(10)} ${lines} ${r.lines.length ? `spread ${f(r.spread)}` : ""} ${r.note}`);
  }
  console.log(`${rows.length - bad} of ${rows.length} texts within ${PRECISION} mm`);
  return bad ? 1 : 0;
}

process.exitCode = main();
