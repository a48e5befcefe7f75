// The first 3D view after start in the real window (WebKitGTK), against later
// views, by hand, never by a test run. WebKitWebDriver drives the test build
// (its "--automation" switch) against the parts API simulator on the build's
// port, which serves the generated library of bench.mjs as "qm-bench":
//   - the application page: install the library, search a part with the
//     largest model, wait until the page has prepared the STEP reader and
//     the viewer, then
//     open the 3D tab of one part after another (each a part of its own with
//     the same model, so each view fetches its STEP text through
//     get_part_step): a click on the tab to the viewer's first frame;
//   - the same in the 3D tab's test host (dev/model-tab.html) after a fresh
//     start, where nothing prepares the reader: the cold cost without the
//     preparation.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/model-viewer/window.mjs [BUILD_DIR] [--runs N]
import path from "node:path";

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 5;
// The helpers read BUILD when they are loaded: set it first.
process.env.BUILD = path.resolve(args[0] ?? path.join(import.meta.dirname, "..", "..", "build"));
const { makeHome } = await import("../../tests/e2e/lib/app.mjs");
const { openWindow, startBuildSim, windowSkipReason } = await import("../../tests/e2e/lib/window.mjs");
const { BOTH_PREPARED, PREPARED_MS, SERVED, START_VIEW, VIEWER_PREPARED_MS, benchLibrary, largestModel, median, ms } = await import("./views.mjs");

const skip = windowSkipReason();
if (skip) {
  console.log(`cannot run: ${skip}`);
  process.exit(1);
}
const SLOW = 300_000;

/** Opens the 3D tab and answers the milliseconds to the viewer's first frame. */
async function view(s) {
  await s.run(`(${START_VIEW})();`);
  const t = await s.until("window.__viewMs", "the viewer's first frame or the tab's message", SLOW);
  if (typeof t !== "number") throw new Error(`the 3D tab says: ${t}`);
  await s.run(`document.querySelector(".tab-btn").click();`); // Details
  return t;
}

const summary = (name, views) => {
  const later = views.slice(1);
  console.log(`${name}: first view after start ${ms(views[0])}; later views median ${ms(median(later))}, ` +
    `min ${ms(Math.min(...later))}, max ${ms(Math.max(...later))} (${later.length} views); ` +
    `first/later ${(views[0] / median(later)).toFixed(2)}`);
};

benchLibrary();
const sim = await startBuildSim(SERVED);
const home = makeHome();
let s;
try {
  const model = await largestModel(runs + 1, sim.base);
  if (model.parts.length < runs + 1) throw new Error(`only ${model.parts.length} parts carry the largest model`);
  console.log(`largest model: package ${model.pkg}, ${model.text.length} bytes of STEP; parts ${model.parts.map((p) => p.source_pn).join(", ")}`);

  s = await openWindow(home);
  await s.until(`document.querySelector('.library-card[data-key="qm-bench"] button')`, "the setup view", 60_000);
  await s.click('.library-card[data-key="qm-bench"] button');
  await s.until(`document.querySelector(".search-input")`, "the main view", SLOW);
  console.log(`requestIdleCallback in the window: ${await s.run("return typeof requestIdleCallback;")}`);
  const views = [];
  for (const [i, part] of model.parts.entries()) {
    await s.run(`const input = document.querySelector(".search-input");
      input.value = arguments[0];
      input.dispatchEvent(new Event("input", { bubbles: true }));`, [part.mfr]);
    const row = `[...document.querySelectorAll(".part-row")].find((r) => r.querySelector(".part-lcsc")?.textContent === ${JSON.stringify(part.source_pn)})`;
    await s.until(row, `the row of ${part.source_pn}`);
    if (i === 0) {
      await s.until(BOTH_PREPARED, "the reader's and the viewer's preparations", SLOW);
      const [prepared, viewerPrepared] = await s.run(`return [${PREPARED_MS}, ${VIEWER_PREPARED_MS}];`);
      console.log(`preparation after the first results: the reader ${ms(prepared)}, the viewer ${ms(viewerPrepared)}`);
    }
    await s.run(`${row}.click();`);
    await s.until(`document.querySelector('.detail[aria-busy="false"]')`, "the part's detail");
    views.push(await view(s));
  }
  summary("application page, click on the 3D tab to first frame", views);
  await s.close();

  // A fresh start into the test host: no search, so no preparation.
  s = await openWindow(home);
  await s.until(`document.readyState === "complete" && !!window.__quillmar`, "the page");
  const [first, ...rest] = model.parts;
  await s.run(`location.href = "dev/model-tab.html?lcsc=${first.lcsc}&source=jlc&has_model=1";`);
  await s.until(`!!document.querySelector("#tab-model")`, "the 3D tab host");
  const hostViews = [];
  for (const part of [first, ...rest]) {
    if (part !== first) await s.run(`window.__modelTabHost.select({ lcsc: ${part.lcsc} });`);
    hostViews.push(await view(s));
  }
  summary("test host without the preparation, click on the 3D tab to first frame", hostViews);
} finally {
  await s?.close();
  await sim.stop();
  home.remove();
}
