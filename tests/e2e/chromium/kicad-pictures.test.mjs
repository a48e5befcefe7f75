// The qm-part-preview element against KiCad 9's own pictures of the same
// small footprints (kicad-pictures/fixtures.pretty, plotted by
// kicad-pictures/make-references.sh with kicad-cli and committed): chamfered
// pads, items on inner copper layers, and an exposed pad with paste openings
// under a fabrication text. Each layer alone is compared as intersection over
// union of the drawn pixels; the whole picture, every layer shown, by the
// share of drawn pixels whose colours agree, which tells whether the layers
// lie in KiCad's order. Pictures go to $QM_PICTURES_OUT when it is set.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { bundleScript, launchChromium } from "../lib/chromium.mjs";
import { elementPicture, elementScript } from "../lib/preview-page.mjs";
import { svgPicture } from "../lib/svg-picture.mjs";

const ROOT = join(import.meta.dirname, "..", "..", "..");
const DIR = join(import.meta.dirname, "kicad-pictures");
const OUT = process.env.QM_PICTURES_OUT;
const BOARD_BG = [0, 16, 35];
/** Element size (CSS pixels) and the raster size of KiCad's SVGs (longer side). */
const VIEW = { width: 1200, height: 900 };
const SVG_SIDE = 1200;
const MIN_IOU = 0.95;
const MIN_COLOURS = 0.95;

const fixture = (name) => readFileSync(join(DIR, "fixtures.pretty", `${name}.kicad_mod`), "utf8");
/** Every committed reference: [layer or "all", fixture name]. */
const references = readdirSync(join(DIR, "kicad")).flatMap((layer) =>
  readdirSync(join(DIR, "kicad", layer)).map((file) => [layer, file.replace(/\.svg$/, "")]),
);

/** A KiCad SVG as a picture over the board background, its longer side SVG_SIDE pixels. */
const kicadPicture = (layer, name) => svgPicture(join(DIR, "kicad", layer, `${name}.svg`), SVG_SIDE, BOARD_BG);

let browser;
let script;
let page;
before(async () => {
  script = await elementScript();
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({ content: await bundleScript(ROOT, join(ROOT, "bench", "preview-fidelity", "compare.ts")) });
});
after(() => browser?.close());

async function ours(name, only) {
  const r = await elementPicture(browser, script, { kind: "fp", text: fixture(name), ...VIEW, only });
  assert.ok("png" in r, `${name}: ${r.error}`);
  return { url: `data:image/png;base64,${r.png.toString("base64")}`, background: BOARD_BG };
}

function keep(tag, overlay) {
  if (!OUT || !overlay) return;
  mkdirSync(OUT, { recursive: true });
  writeFileSync(join(OUT, `${tag}.overlay.png`), Buffer.from(overlay.slice(overlay.indexOf(",") + 1), "base64"));
}

for (const [layer, name] of references) {
  if (layer === "all") {
    test(`${name}, every layer shown: the colours agree with KiCad's`, async (t) => {
      const mine = await ours(name);
      const r = await page.evaluate(([a, b]) => window.fidelityColours(a, b, 512), [mine, kicadPicture(layer, name)]);
      keep(`${name}.all`, r.overlay);
      t.diagnostic(`colours agree on ${r.agreement.toFixed(3)} of the drawn pixels`);
      assert.ok(r.agreement >= MIN_COLOURS, `${name}: ${r.agreement.toFixed(3)} of the drawn pixels agree`);
    });
  } else {
    test(`${name} on ${layer} alone: the drawn pixels match KiCad's`, async (t) => {
      const mine = await ours(name, [layer]);
      const r = await page.evaluate(([a, b]) => window.fidelityIou(a, b, 512), [mine, kicadPicture(layer, name)]);
      keep(`${name}.${layer}`, r.overlay);
      t.diagnostic(`IoU ${r.iou.toFixed(3)}`);
      assert.ok(r.iou >= MIN_IOU, `${name} on ${layer}: IoU ${r.iou.toFixed(3)}`);
    });
  }
}
