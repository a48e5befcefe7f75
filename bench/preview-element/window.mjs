// The preview element's frames in the real window (the built application
// under an X server, WebKitGTK, driven through WebKitWebDriver): a
// qm-part-preview of 800 × 600 pixels laid over the application's page shows
// the corpus footprint with the most pads; timed are the first picture and
// the redraws of wheel steps (in from the fitted view and out again) and of
// double clicks (a re-fit: the whole drawing), each until the canvas has
// been read back, which waits for the picture to be rasterised. Events are
// dispatched in the page: WebDriver's own input is slower than a frame.
// Last, the interval between animation frames that each re-fit the view.
//
// Usage: BUILD=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node bench/preview-element/window.mjs [--frames N] [--pads N]
// (--pads: the footprint with the pad count nearest N instead).
import fs from "node:fs";
import { APP, makeHome } from "../../tests/e2e/lib/app.mjs";
import { DRIVER, openWindow } from "../../tests/e2e/lib/window.mjs";
import { footprintsWithPads, largestFootprint } from "../lib/largest-parts.mjs";

const frames = Number(process.argv[process.argv.indexOf("--frames") + 1]) || 40;
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const p95 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.95) - 1)];

/** In the page (arguments: text, frames, done): the element's first picture, then its frames. */
const MEASURE = `
const [text, frames, done] = arguments;
const el = document.createElement("qm-part-preview");
el.setAttribute("kind", "fp");
el.style.cssText = "display:block;position:fixed;left:0;top:0;width:800px;height:600px;z-index:99999;background:#fff";
document.body.append(el);
const root = el.shadowRoot;
const readBack = (canvas) => canvas.getContext("2d").getImageData(0, 0, 1, 1);
requestAnimationFrame(() => {
  const start = performance.now();
  el.text = text;
  const poll = () => {
    const canvas = root.querySelector(".box > canvas");
    if (!canvas || root.querySelector(".hint").style.visibility !== "visible") return setTimeout(poll, 1);
    readBack(canvas);
    const first = performance.now() - start;
    const rect = canvas.getBoundingClientRect();
    const at = { clientX: rect.left + rect.width * 0.4, clientY: rect.top + rect.height * 0.4, bubbles: true, cancelable: true };
    const time = (event) => {
      const t0 = performance.now();
      canvas.dispatchEvent(event);
      readBack(canvas);
      return performance.now() - t0;
    };
    const wheel = [];
    const fit = [];
    const steps = Math.max(1, Math.round(frames / 2));
    for (const direction of [-1, 1]) {
      for (let i = 0; i < steps; i++) wheel.push(time(new WheelEvent("wheel", { ...at, deltaY: direction * 100 })));
    }
    for (let i = 0; i < frames; i++) fit.push(time(new MouseEvent("dblclick", at)));
    // The frame interval with one re-fit per animation frame: the display's
    // period when a frame, raster and compositing included, fits in it.
    const intervals = [];
    let last = 0;
    const tick = (now) => {
      if (last) intervals.push(now - last);
      last = now;
      if (intervals.length >= frames) {
        el.remove();
        return done({ first, wheel, fit, intervals });
      }
      canvas.dispatchEvent(new MouseEvent("dblclick", at));
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  };
  poll();
});`;

// No parts API is needed: the element shows the text it is given.
for (const file of [APP, DRIVER]) {
  if (!fs.existsSync(file)) throw new Error(`missing: ${file}`);
}
if (!process.env.DISPLAY) throw new Error("no X display: run under xvfb-run");
const pads = Number(process.argv[process.argv.indexOf("--pads") + 1]);
const fp = pads ? footprintsWithPads([pads])[0] : largestFootprint();
const home = makeHome();
const window = await openWindow(home);
try {
  await window.until(`customElements.get("qm-part-preview") !== undefined`, "the element script");
  const got = await window.session.executeAsync(MEASURE, [fp.text, frames]);
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`load average ${(await import("node:os")).loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  console.log(`${fp.name} (${fp.pads} pads) in the real window: first picture ${got.first.toFixed(0)} ms, ` +
    `re-fit median ${ms(median(got.fit))} p95 ${ms(p95(got.fit))}, ` +
    `wheel median ${ms(median(got.wheel))} p95 ${ms(p95(got.wheel))}, ` +
    `frame interval with a re-fit each frame median ${ms(median(got.intervals))} p95 ${ms(p95(got.intervals))}`);
  if (process.env.BENCH_DEBUG) console.log(got.wheel.join(" "), "\n", got.fit.join(" "));
} finally {
  await window.close();
  home.remove();
}
