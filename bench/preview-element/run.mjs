// Preview element benchmark: for KiCad 9 corpus footprints of about 8, 100,
// 500, 1,000 pads and the one with the most pads (1,924), and for the
// non-derived symbol with the most pins, the time from setting a connected
// qm-part-preview's `text` to its first picture (the 30 ms refresh delay,
// parsing, wrapping, painting and the first frame), and the time of the
// frames while panning (pointer moves under a drag) and wheel zooming (in
// from the fitted view, then out again), and of full frames (a double click
// re-fits the view and replays the whole drawing, as the frame at rest after
// a drag or wheel steps of a large drawing does). Every time runs until the
// picture is rasterised: the canvas is read back (one pixel) at its end, which waits
// for the browser to draw the frame's paths.
// Runs the built element script (ui/dist/quillmar-canvas.js) in headless
// chromium on a page that loads only that script; figures in bench/README.md.
//
// Usage: node bench/preview-element/run.mjs [--runs N] [--frames N]   (defaults 9 and 60)
// BENCH_DEBUG=1 also prints every frame's time.
import { launchChromium } from "../../tests/e2e/lib/chromium.mjs";
import { elementScript, openPreviewPage } from "../../tests/e2e/lib/preview-page.mjs";
import { footprintsWithPads, largestSymbol } from "../lib/largest-parts.mjs";

const option = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback;
const runs = option("--runs", 9);
const frames = option("--frames", 60);
const PAD_COUNTS = [8, 100, 500, 1000, 1924];
const WHEEL_STEP = 100;

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const p95 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.95) - 1)];

/** In the page: a fresh element, laid out and connected; `text` set; resolves once its first picture is rasterised. */
function timeFirstPicture([kind, text]) {
  document.body.replaceChildren();
  const el = document.createElement("qm-part-preview");
  el.setAttribute("kind", kind);
  el.style.cssText = "display:block;width:800px;height:600px";
  document.body.append(el);
  return new Promise((resolve, reject) =>
    requestAnimationFrame(() => {
      const root = el.shadowRoot;
      const start = performance.now();
      el.text = text;
      const poll = () => {
        // A refresh due from connecting may run before the text is set, under load.
        const message = root.querySelector(".box > .msg")?.textContent;
        if (message && message !== "No preview data") return reject(new Error(message));
        const canvas = root.querySelector(".box > canvas");
        if (!canvas || root.querySelector(".hint").style.visibility !== "visible") return setTimeout(poll, 1);
        // Reading a pixel back waits for the picture to be rasterised.
        canvas.getContext("2d").getImageData(0, 0, 1, 1);
        resolve(performance.now() - start);
      };
      poll();
    }),
  );
}

/**
 * In the page: times every handling of the given event type by the element
 * (its redraw included) up to the rasterised picture, into window.__frames.
 */
function watchFrames(type) {
  const root = document.querySelector("qm-part-preview").shadowRoot;
  const canvas = root.querySelector("canvas");
  window.__watch?.abort();
  window.__watch = new AbortController();
  const { signal } = window.__watch;
  window.__frames = [];
  let start = 0;
  root.addEventListener(type, () => (start = performance.now()), { capture: true, signal });
  root.addEventListener(
    type,
    () => {
      canvas.getContext("2d").getImageData(0, 0, 1, 1);
      window.__frames.push(performance.now() - start);
    },
    { signal },
  );
}

/**
 * Waits for the page's next animation frame: input comes at most once a
 * frame, as from a person (the browser delivers moves and wheel steps once
 * a frame too), and a frame's read-back never waits for the one before.
 */
const nextFrame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));

async function panFrames(page, box) {
  await page.evaluate(watchFrames, "pointermove");
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= frames; i++) {
    await page.mouse.move(x + 40 * Math.sin(i / 5), y + 30 * Math.cos(i / 7));
    await nextFrame(page);
  }
  await page.mouse.up();
  return page.evaluate(() => window.__frames);
}

/** Wheel steps in from the fitted view (about 9.5 times at the deepest), then out again. */
async function wheelFrames(page, box) {
  await page.evaluate(watchFrames, "wheel");
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.4);
  const steps = Math.max(1, Math.round(frames / 4));
  for (const direction of [-1, 1]) {
    for (let i = 0; i < steps; i++) {
      await page.mouse.wheel(0, direction * WHEEL_STEP);
      await nextFrame(page);
    }
  }
  await page.waitForFunction((n) => window.__frames.length >= n, 2 * steps);
  return page.evaluate(() => window.__frames);
}

/** Double clicks, one a frame: each re-fits the view and replays the whole drawing. */
async function fullFrames(page, box) {
  await page.evaluate(watchFrames, "dblclick");
  const clicks = Math.max(1, Math.round(frames / 6));
  for (let i = 0; i < clicks; i++) {
    await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
    await nextFrame(page);
  }
  await page.waitForFunction((n) => window.__frames.length >= n, clicks);
  return page.evaluate(() => window.__frames);
}

const ms = (x) => `${x.toFixed(1)} ms`;
const parts = [
  ...footprintsWithPads(PAD_COUNTS).map((fp) => ({ kind: "fp", name: fp.name, size: `${fp.pads} pads`, text: fp.text })),
  (({ name, pins, text }) => ({ kind: "sym", name, size: `${pins} pins`, text }))(largestSymbol()),
];

const browser = await launchChromium();
try {
  const script = await elementScript();
  const { page } = await openPreviewPage(browser, script, { width: 1000, height: 800 });
  console.log(`load average ${(await import("node:os")).loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  console.log("part | size | first picture | pan median | pan p95 | wheel median | wheel p95 | full frame median");
  for (const part of parts) {
    const first = [];
    for (let i = 0; i < runs; i++) first.push(await page.evaluate(timeFirstPicture, [part.kind, part.text]));
    const box = await page.locator("qm-part-preview canvas").boundingBox();
    const pan = await panFrames(page, box);
    await page.dblclick("qm-part-preview canvas");
    const wheel = await wheelFrames(page, box);
    const full = await fullFrames(page, box);
    if (process.env.BENCH_DEBUG) console.log(wheel.map((x) => x.toFixed(1)).join(" "), "\n", pan.map((x) => x.toFixed(1)).join(" "));
    console.log([part.name, part.size, `${median(first).toFixed(0)} ms`, ms(median(pan)), ms(p95(pan)),
      ms(median(wheel)), ms(p95(wheel)), ms(median(full))].join(" | "));
  }
} finally {
  await browser.close();
}
