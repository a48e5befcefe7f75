// Canvas paint benchmark: paints the KiCad 9 corpus footprint with the most
// pads and the non-derived symbol with the most pins in headless chromium
// and prints the median paint and replay times (figures in bench/README.md).
//
// Usage: node bench/canvas-paint/run.mjs [--runs N]   (default 15)
// Needs the corpus of tools/kicad-corpus/fetch.sh.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { bundleScript, launchChromium } from "../../tests/e2e/lib/chromium.mjs";

const ROOT = join(import.meta.dirname, "..", "..");
const SHARE = join(process.env.KICAD_CORPUS_CACHE ?? join(ROOT, ".cache/kicad-corpus"), "kicad9/usr/share/kicad");
const runs = Number(process.argv[process.argv.indexOf("--runs") + 1]) || 15;

const count = (text, re) => (text.match(re) ?? []).length;

function largest_footprint() {
  let best = { pads: -1 };
  const dir = join(SHARE, "footprints");
  for (const lib of readdirSync(dir)) {
    if (!lib.endsWith(".pretty")) continue;
    for (const f of readdirSync(join(dir, lib))) {
      const text = readFileSync(join(dir, lib, f), "utf8");
      const pads = count(text, /^\s*\(pad\s/gm);
      if (pads > best.pads) best = { pads, name: `${lib}/${f}`, text };
    }
  }
  return best;
}

function largest_symbol() {
  let best = { pins: -1 };
  const dir = join(SHARE, "symbols");
  for (const f of readdirSync(dir)) {
    if (!f.endsWith(".kicad_sym")) continue;
    const text = readFileSync(join(dir, f), "utf8");
    const head = text.slice(0, text.indexOf("\t(symbol "));
    const starts = [...text.matchAll(/^\t\(symbol "/gm)].map((m) => m.index);
    starts.forEach((start, i) => {
      const body = text.slice(start, starts[i + 1] ?? text.lastIndexOf(")"));
      if (/^\t\t\(extends /m.test(body)) return;
      const pins = count(body, /^\s*\(pin\s/gm);
      if (pins > best.pins) best = { pins, name: `${f} ${body.split('"')[1]}`, text: `${head}${body})` };
    });
  }
  return best;
}

const fp = largest_footprint();
const sym = largest_symbol();
const script = await bundleScript(ROOT, join(import.meta.dirname, "page.ts"));
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.setContent(`<canvas style="display:block;width:800px;height:600px"></canvas>`);
  await page.addScriptTag({ content: script });
  for (const [kind, item, size] of [["fp", fp, `${fp.pads} pads`], ["sym", sym, `${sym.pins} pins`]]) {
    const r = await page.evaluate(([k, t, n]) => window.benchPaint(k, t, n), [kind, item.text, runs]);
    console.log(`${item.name} (${size}): paint ${r.paint_ms.toFixed(1)} ms, replay ${r.replay_ms.toFixed(1)} ms, ${r.commands} draw commands (median of ${runs})`);
  }
} finally {
  await browser.close();
}
