// Fidelity of the preview element against KiCad 9: for a fixed sample of
// corpus footprints and symbols, our picture (the render tool's) and
// kicad-cli's SVG export of the same layer, each cropped to its drawn area
// and scaled to one size, compared as intersection over union (IoU).
//
// Usage: npx tsx bench/preview-fidelity/run.ts [--out DIR] [--min 0.9] [--only NAME,...] [--size WxH] [--frame whole|element]
// Needs the corpus of tools/kicad-corpus/fetch.sh and kicad-cli 9 on the
// PATH. Pictures go to DIR (default .cache/fidelity); exit 1 when a layer
// falls below --min. What "drawn" means per picture:
// - copper: every pixel that is not the background, with the openings
//   enclosed by copper filled (KiCad plots through-hole pads without their
//   drill holes);
// - other layers: the pixels that change when the layer is shown against
//   the picture with every panel layer hidden (so holes, which the preview
//   always draws, do not count for silkscreen);
// - symbols: every pixel that is not the background.
// Each footprint is also compared with every layer shown, both pictures over
// the board background, as the share of drawn pixels (edges left out) whose
// colours agree: a figure of the layers' stacking, outside the --min check
// (our picture also has the pad numbers and drill holes KiCad's plot lacks).
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { bundleScript, launchChromium } from "../../tests/e2e/lib/chromium.mjs";
import { elementScript } from "../../tests/e2e/lib/preview-page.mjs";
import { svgPicture } from "../../tests/e2e/lib/svg-picture.mjs";
import { renderText } from "../../tools/kicad-text/render.ts";
import { LogLevel, PREVIEW_BOARD_LAYERS, parser_log } from "@quillmar/canvas";
import { iou, type PictureSpec } from "./compare.ts";
import { frameWholeDrawing } from "./framing.ts";
import { CORPUS_SHARE, optionValue } from "../lib/options.mjs";

const ROOT = join(import.meta.dirname, "..", "..");
const OUT = optionValue("--out", join(ROOT, ".cache/fidelity"));
const MIN = Number(optionValue("--min", "0.9"));
const SIZE = 512;
/**
 * --size WxH: the element's size for our pictures. Framed on every layer's
 * whole drawing, a part with a long fabrication text leaves its silkscreen a
 * few hundred pixels at 2400 x 1800 against the SVG's 280 per mm; 4800 x 3600
 * keeps the sampling from dominating a thin-lined layer's figure.
 */
const [VIEW_W, VIEW_H] = optionValue("--size", "4800x3600").split("x").map(Number);
const VIEW = { width: VIEW_W, height: VIEW_H };
/**
 * --frame element: footprint pictures as the element frames them (by the
 * items without their texts, which may run past the edge). By default the
 * camera is moved to the frame of every layer's whole drawing (framing.ts).
 */
const WHOLE = optionValue("--frame", "whole") !== "element";
const BOARD_BG: [number, number, number] = [0, 16, 35];
const SCH_BG: [number, number, number] = [245, 244, 239];
const WHITE: [number, number, number] = [255, 255, 255];

/** Library and footprint; each compared on the copper and silkscreen layers it uses. */
/** --only A,B: the parts whose names contain one of the texts. */
const ONLY = optionValue("--only", "").split(",");
const chosen = (name: string) => ONLY.some((part) => name.includes(part));
const FOOTPRINTS: [string, string][] = [
  ["Resistor_SMD", "R_0805_2012Metric"],
  ["Capacitor_SMD", "C_1206_3216Metric"],
  ["Package_SO", "SOIC-8_3.9x4.9mm_P1.27mm"],
  ["Package_TO_SOT_SMD", "SOT-23"],
  ["Package_QFP", "LQFP-48_7x7mm_P0.5mm"],
  ["Package_DFN_QFN", "QFN-32-1EP_5x5mm_P0.5mm_EP3.45x3.45mm"],
  ["Diode_SMD", "D_SOD-123"],
  ["Connector_PinHeader_2.54mm", "PinHeader_1x04_P2.54mm_Vertical"],
  ["Package_DIP", "DIP-8_W7.62mm"],
  ["Resistor_THT", "R_Axial_DIN0207_L6.3mm_D2.5mm_P10.16mm_Horizontal"],
  // A fabrication reference over the pads.
  ["Transistor_Power", "GaN_Systems_GaNPX-4_7x8.4mm"],
];
const FP_LAYERS = ["F.Cu", "B.Cu", "F.SilkS", "B.SilkS"];

/** Library file and symbol (non-derived, one unit shown). */
const SYMBOLS: [string, string][] = [
  ["Device", "R"],
  ["Device", "C_Polarized"],
  ["Device", "D"],
  ["Device", "LED"],
  ["Device", "L"],
  ["Device", "Q_NPN"],
  // A digital transistor: pin names hidden with no name offset, numbers shown.
  ["Transistor_BJT", "DTC114E"],
  ["Connector_Generic", "Conn_01x04"],
  ["Interface_USB", "CH340G"],
];

const PANEL_LAYERS = PREVIEW_BOARD_LAYERS.map(([, name]) => name);

/** Runs kicad-cli into `dir` (which it does not create itself). */
function kicadCli(dir: string, args: string[]): void {
  mkdirSync(dir, { recursive: true });
  const run = spawnSync("kicad-cli", args, { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`kicad-cli ${args.join(" ")}: ${run.stdout}${run.stderr}`);
}

/** One symbol of a library file, with the library's header, as a library text of its own. */
function symbolText(lib: string, name: string): string {
  const text = readFileSync(join(CORPUS_SHARE, "symbols", `${lib}.kicad_sym`), "utf8");
  const start = text.indexOf(`\n\t(symbol "${name}"\n`);
  if (start < 0) throw new Error(`${lib}:${name} not found`);
  const next = text.indexOf("\n\t(symbol ", start + 1);
  const body = text.slice(start, next < 0 ? text.lastIndexOf(")") : next);
  if (/^\t\t\(extends /m.test(body)) throw new Error(`${lib}:${name} is derived`);
  return `${text.slice(0, text.indexOf("\n\t(symbol "))}${body}\n)\n`;
}

const pngUrl = (png: Buffer) => `data:image/png;base64,${png.toString("base64")}`;

async function main(): Promise<number> {
  parser_log.level = LogLevel.ERROR;
  mkdirSync(OUT, { recursive: true });
  const script = await elementScript({ fresh: true });
  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({ content: await bundleScript(ROOT, join(import.meta.dirname, "compare.ts")) });
  const rows: string[] = [];
  let worst = 1;
  const compare = async (ours: PictureSpec, theirs: PictureSpec, tag: string) => {
    const r = await page.evaluate(([a, b, size]) => (window as any).fidelityIou(a, b, size), [ours, theirs, SIZE] as const);
    if (r.overlay) writeFileSync(join(OUT, `${tag}.overlay.png`), Buffer.from(r.overlay.slice(r.overlay.indexOf(",") + 1), "base64"));
    return r.iou as number;
  };
  try {
    for (const [lib, name] of FOOTPRINTS) {
      if (!chosen(name)) continue;
      const file = join(CORPUS_SHARE, "footprints", `${lib}.pretty`, `${name}.kicad_mod`);
      const text = readFileSync(file, "utf8");
      const adjust = WHOLE ? frameWholeDrawing(text) : undefined;
      const ourPng = async (hide: string[], tag: string) => {
        const r = await renderText(browser, script, { kind: "fp", text, ...VIEW, hide, adjust });
        if ("error" in r) throw new Error(`${name}: ${r.error}`);
        writeFileSync(join(OUT, `${name}.ours.${tag}.png`), r.png);
        return pngUrl(r.png);
      };
      const baseline = await ourPng(PANEL_LAYERS, "none");
      for (const layer of FP_LAYERS) {
        if (!text.includes(`"${layer}"`) && !(layer.endsWith(".Cu") && text.includes(`"*.Cu"`))) continue;
        const ours = await ourPng(PANEL_LAYERS.filter((l) => l !== layer), layer);
        const dir = join(OUT, "kicad", layer);
        kicadCli(dir, ["fp", "export", "svg", "--fp", name, "--layers", layer, "-o", dir, join(CORPUS_SHARE, "footprints", `${lib}.pretty`)]);
        const theirs = svgPicture(join(dir, `${name}.svg`), 2400, WHITE);
        const spec: PictureSpec = { url: ours, background: BOARD_BG };
        if (layer.endsWith(".Cu")) spec.fillHoles = true;
        else spec.baselineUrl = baseline;
        const score = await compare(spec, theirs, `${name}.${layer}`);
        worst = Math.min(worst, score);
        rows.push(`| ${lib}:${name} | ${layer} | ${score.toFixed(3)} |`);
        console.log(rows.at(-1));
      }
      // Every layer shown, both over the board background: whether the layers lie in KiCad's order.
      const all = { url: await ourPng([], "all"), background: BOARD_BG };
      const allDir = join(OUT, "kicad", "all");
      kicadCli(allDir, ["fp", "export", "svg", "--fp", name, "-o", allDir, join(CORPUS_SHARE, "footprints", `${lib}.pretty`)]);
      const stacked = svgPicture(join(allDir, `${name}.svg`), 2400, BOARD_BG);
      const r = await page.evaluate(([a, b, size]) => (window as any).fidelityColours(a, b, size), [all, stacked, SIZE] as const);
      if (r.overlay) writeFileSync(join(OUT, `${name}.all.overlay.png`), Buffer.from(r.overlay.slice(r.overlay.indexOf(",") + 1), "base64"));
      rows.push(`| ${lib}:${name} | every layer (colours agreeing) | ${r.agreement.toFixed(3)} |`);
      console.log(rows.at(-1));
    }
    for (const [lib, name] of SYMBOLS) {
      if (!chosen(name)) continue;
      const symFile = join(OUT, `${name}.kicad_sym`);
      writeFileSync(symFile, symbolText(lib, name));
      const r = await renderText(browser, script, { kind: "sym", text: readFileSync(symFile, "utf8"), ...VIEW, hide: [] });
      if ("error" in r) throw new Error(`${lib}:${name}: ${r.error}`);
      writeFileSync(join(OUT, `${name}.ours.png`), r.png);
      const dir = join(OUT, "kicad", "sym", name);
      kicadCli(dir, ["sym", "export", "svg", "--symbol", name, "-o", dir, symFile]);
      const svg = readdirSync(dir).filter((f) => f.endsWith(".svg")).sort()[0];
      const theirs = svgPicture(join(dir, svg), 2400, WHITE);
      const score = await compare({ url: pngUrl(r.png), background: SCH_BG }, theirs, name);
      worst = Math.min(worst, score);
      rows.push(`| ${lib}:${name} | symbol | ${score.toFixed(3)} |`);
      console.log(rows.at(-1));
    }
  } finally {
    await browser.close();
  }
  console.log(`worst IoU: ${worst.toFixed(3)} (minimum ${MIN})`);
  return worst >= MIN ? 0 : 1;
}

process.exitCode = await main();
