// Pixel probes of the canvas library's Canvas 2D back end in Debian's
// headless chromium: the board background, a pad's copper colour, the
// device pixel ratio, and that leaving out what lies outside the canvas
// changes no pixel. The page script (lib/canvas-probe.ts) is bundled from
// the canvas sources with vite first.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { bundleScript, launchChromium } from "../lib/chromium.mjs";

const ROOT = join(import.meta.dirname, "..", "..", "..");
const PAD = `(footprint "Probe" (layer "F.Cu") (at 0 0)
  (pad "" smd rect (at 0 0) (size 2 2) (layers "F.Cu")))`;

let browser;
let script;

before(async () => {
  script = await bundleScript(ROOT, join(ROOT, "tests/e2e/lib/canvas-probe.ts"));
  browser = await launchChromium();
});
after(() => browser?.close());

/** Paints the pad footprint on a 200 × 100 CSS-pixel canvas at 10 px/mm and reads bitmap pixels. */
async function probe(deviceScaleFactor, pixels) {
  const context = await browser.newContext({ deviceScaleFactor, viewport: { width: 400, height: 300 } });
  try {
    const page = await context.newPage();
    await page.setContent(`<canvas style="display:block;width:200px;height:100px"></canvas>`);
    await page.addScriptTag({ content: script });
    return await page.evaluate(
      async ({ footprint, pixels }) => {
        const canvas = document.querySelector("canvas");
        await window.paintFootprint(canvas, footprint, 10);
        const ctx = canvas.getContext("2d");
        return {
          size: [canvas.width, canvas.height],
          pixels: pixels.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3))),
        };
      },
      { footprint: PAD, pixels },
    );
  } finally {
    await context.close();
  }
}

describe("canvas pixel probes", () => {
  test("the board background and a pad's copper colour at a device pixel ratio of 1", async () => {
    // The 2 mm pad covers CSS pixels 90 to 110 by 40 to 60.
    const got = await probe(1, [[2, 2], [100, 50], [105, 45], [80, 50]]);
    assert.deepEqual(got.size, [200, 100]);
    assert.deepEqual(got.pixels, [[0, 16, 35], [200, 52, 52], [200, 52, 52], [0, 16, 35]]);
  });

  test("a device pixel ratio of 2 doubles the bitmap and maps CSS (100, 50) to bitmap (200, 100)", async () => {
    const got = await probe(2, [[200, 100], [215, 85], [100, 50], [170, 100]]);
    assert.deepEqual(got.size, [400, 200]);
    assert.deepEqual(got.pixels, [[200, 52, 52], [200, 52, 52], [0, 16, 35], [0, 16, 35]]);
  });

  test("a zoomed-in view leaves out the paths outside the canvas and changes no pixel", async () => {
    // 30 × 30 rounded pads at a 1 mm pitch, with their numbers (readable at 40 px per mm);
    // the canvas shows 5 × 3.75 mm of them.
    const pads = [];
    for (let i = 0; i < 30; i++) {
      for (let j = 0; j < 30; j++) {
        pads.push(`(pad "${i * 30 + j + 1}" smd roundrect (at ${i - 14.5} ${j - 14.5}) (size 0.6 0.6) ` +
          `(layers "F.Cu") (roundrect_rratio 0.25))`);
      }
    }
    const grid = `(footprint "Grid" (layer "F.Cu") (at 0 0) ${pads.join(" ")})`;
    const page = await browser.newPage({ viewport: { width: 600, height: 400 } });
    try {
      await page.setContent(`<canvas style="display:block;width:200px;height:150px"></canvas>`);
      await page.addScriptTag({ content: script });
      const got = await page.evaluate(async (footprint) => {
        const proto = CanvasRenderingContext2D.prototype;
        let calls = 0;
        for (const name of ["fill", "stroke"]) {
          const original = proto[name];
          proto[name] = function (...args) {
            calls++;
            return original.apply(this, args);
          };
        }
        const canvas = document.querySelector("canvas");
        const picture = async (cull) => {
          calls = 0;
          await window.paintFootprint(canvas, footprint, 40, cull);
          return { calls, data: canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data };
        };
        const culled = await picture(true);
        const every = await picture(false);
        let differing = 0;
        for (let i = 0; i < every.data.length; i++) if (culled.data[i] !== every.data[i]) differing++;
        return { culled: culled.calls, every: every.calls, differing };
      }, grid);
      assert.equal(got.differing, 0);
      assert.ok(got.culled * 4 < got.every, `${got.culled} paths drawn of ${got.every}`);
    } finally {
      await page.close();
    }
  });
});
