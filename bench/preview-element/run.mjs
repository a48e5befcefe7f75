// Preview element benchmark: for the KiCad 9 corpus footprint with the most
// pads and the non-derived symbol with the most pins, the time from setting
// a connected qm-part-preview's `text` to its first painted frame (the 30 ms
// refresh delay, parsing, wrapping, painting and the frame), and the time of
// one redraw while panning (a pointer move under a drag: the view's replay).
// Runs the built element script (ui/dist/quillmar-canvas.js) in headless
// chromium on a page that loads only that script; figures in bench/README.md.
//
// Usage: node bench/preview-element/run.mjs [--runs N]   (default 9)
import { launchChromium } from "../../tests/e2e/lib/chromium.mjs";
import { elementScript, openPreviewPage } from "../../tests/e2e/lib/preview-page.mjs";
import { largestFootprint, largestSymbol } from "../lib/largest-parts.mjs";

const runs = Number(process.argv[process.argv.indexOf("--runs") + 1]) || 9;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** In the page: a fresh element, laid out and connected; `text` set; resolves at the first frame after the paint. */
function timeFirstFrame([kind, text]) {
  document.body.replaceChildren();
  const el = document.createElement("qm-part-preview");
  el.setAttribute("kind", kind);
  el.style.cssText = "display:block;width:800px;height:600px";
  document.body.append(el);
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const root = el.shadowRoot;
      const start = performance.now();
      el.text = text;
      const poll = () => {
        const done = root.querySelector(".box > canvas") && root.querySelector(".hint").style.visibility === "visible";
        if (root.querySelector(".box > .msg")) throw new Error(root.querySelector(".box > .msg").textContent);
        if (done) requestAnimationFrame(() => resolve(performance.now() - start));
        else setTimeout(poll, 1);
      };
      poll();
    }),
  );
}

/** In the page: marks the pointer moves' handling, the redraw included, on the element's shadow root. */
function watchMoves() {
  const root = document.querySelector("qm-part-preview").shadowRoot;
  window.__moves = [];
  let start = 0;
  root.addEventListener("pointermove", () => (start = performance.now()), { capture: true });
  root.addEventListener("pointermove", () => window.__moves.push(performance.now() - start));
}

const browser = await launchChromium();
try {
  const script = await elementScript();
  const { page } = await openPreviewPage(browser, script, { width: 1000, height: 800 });
  for (const [kind, item, size] of [["fp", largestFootprint(), "pads"], ["sym", largestSymbol(), "pins"]]) {
    const first = [];
    for (let i = 0; i < runs; i++) first.push(await page.evaluate(timeFirstFrame, [kind, item.text]));
    await page.evaluate(watchMoves);
    const box = await page.locator("qm-part-preview canvas").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= runs * 3; i++) await page.mouse.move(box.x + box.width / 2 + i * 3, box.y + box.height / 2 + i);
    await page.mouse.up();
    const moves = await page.evaluate(() => window.__moves);
    console.log(`${item.name} (${item[size]} ${size}): text to first frame ${median(first).toFixed(0)} ms ` +
      `(median of ${runs}), pan redraw ${median(moves).toFixed(1)} ms (median of ${moves.length})`);
  }
} finally {
  await browser.close();
}
