// Canvas paint benchmark: paints the KiCad 9 corpus footprint with the most
// pads and the non-derived symbol with the most pins in headless chromium
// and prints the median paint and replay times (figures in bench/README.md).
//
// Usage: node bench/canvas-paint/run.mjs [--runs N]   (default 15)
// Needs the corpus of tools/kicad-corpus/fetch.sh.
import { join } from "node:path";
import { bundleScript, launchChromium } from "../../tests/e2e/lib/chromium.mjs";
import { largestFootprint, largestSymbol } from "../lib/largest-parts.mjs";

const ROOT = join(import.meta.dirname, "..", "..");
const runs = Number(process.argv[process.argv.indexOf("--runs") + 1]) || 15;

const fp = largestFootprint();
const sym = largestSymbol();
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
