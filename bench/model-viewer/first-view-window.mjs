// The session's first 3D view in the real window (WebKitGTK under an X
// server, driven by WebKitWebDriver) at a given moment after start, and how
// long the page's idle preparation of the STEP reader and the viewer takes
// there, by hand, never by a test run. For each moment (--at, seconds after
// the main view appears; default 2,10,40) a fresh start in a fresh home: the
// library of bench.mjs is installed from the parts API simulator on the
// build's port, its part with the largest model (the simulator's, under
// 250 KB) is searched at once, the moment is waited for, then its row is
// clicked and the 3D tab opened: a click on the tab to the viewer's first
// frame, and the same again after a look at the Details tab (the model shown
// again). Then the bench waits for the preparation and says when it ended
// after the main view, and how long the reader's and the viewer's parts took
// from its start. --runs repeats the moments. --debug prints every read the
// page posted to the reader's worker, with its length in the worker's queue,
// and when the first worker's reader was created (its WebAssembly compiled),
// and the first view's steps: the click to the read's post (the STEP text's
// fetch), the read, its answer to the viewer's canvas and to its first frame.
// --model FILE has the simulator serve FILE (a KiCad model, say) as every
// part's model instead of its own.
//
//   BUILD=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node bench/model-viewer/first-view-window.mjs [--at 2,10,40] [--runs N] [--debug] [--model FILE.step]
import os from "node:os";
import path from "node:path";
import { optionValue } from "../lib/options.mjs";

const AT_S = optionValue("--at", "2,10,40").split(",").map(Number);
const MODEL_FILE = optionValue("--model", null);
const RUNS = Number(optionValue("--runs", "1"));
const DEBUG = process.argv.includes("--debug");
process.env.BUILD ??= path.resolve(import.meta.dirname, "..", "..", "build");
const { makeHome, sleep } = await import("../../tests/e2e/lib/app.mjs");
const { openWindow, startBuildSim, windowSkipReason } = await import("../../tests/e2e/lib/window.mjs");
const { BOTH_PREPARED, PREPARED_MS, READER_PREPARED, SERVED, START_VIEW, VIEWER_PREPARED, VIEWER_PREPARED_MS, benchLibrary, largestModel, ms } = await import("./views.mjs");

const skip = windowSkipReason();
if (skip) {
  console.log(`cannot run: ${skip}`);
  process.exit(1);
}
const SLOW = 300_000;

/**
 * Page script, run once the main view is there (before the first search, so
 * before any reader worker): records every read posted to a worker and its
 * answer, on window.__readLog, and when the first worker started and said its
 * reader was created (window.__workerAt, __readyAt).
 */
const WATCH_READS = `window.__readLog = [];
  const Made = window.Worker;
  window.Worker = function (...args) {
    const worker = new Made(...args);
    window.__workerAt ??= performance.now();
    worker.addEventListener("message", ({ data }) => {
      if (data?.type === "ready") window.__readyAt ??= performance.now();
      const read = window.__readLog.find((r) => r.id === data?.id && r.answered === undefined);
      if (data?.type === "read" && read) read.answered = performance.now();
    });
    return worker;
  };
  window.Worker.prototype = Made.prototype;
  const post = Made.prototype.postMessage;
  Made.prototype.postMessage = function (message, ...rest) {
    if (message?.type === "read") window.__readLog.push({ id: message.id, bytes: message.text.length, posted: performance.now() });
    return post.call(this, message, ...rest);
  };`;

/** The end of a performance measure in the page's time, or null while there is none. */
const measureEnd = (name) => `(() => { const m = performance.getEntriesByName("${name}")[0]; return m ? m.startTime + m.duration : null; })()`;

async function session(model, atS) {
  const home = makeHome();
  let s;
  try {
    s = await openWindow(home);
    await s.until(`document.querySelector('.library-card[data-key="qm-bench"] button')`, "the setup view", 60_000);
    await s.click('.library-card[data-key="qm-bench"] button');
    const mainView = await s.until(`document.querySelector(".search-input") && performance.now()`, "the main view", SLOW);
    await s.run(WATCH_READS);
    const part = model.parts[0];
    await s.run(`const input = document.querySelector(".search-input");
      input.value = arguments[0];
      input.dispatchEvent(new Event("input", { bubbles: true }));`, [part.mfr]);
    const row = `[...document.querySelectorAll(".part-row")].find((r) => r.querySelector(".part-lcsc")?.textContent === ${JSON.stringify(part.source_pn)})`;
    await s.until(row, `the row of ${part.source_pn}`, SLOW);
    const now = await s.run("return performance.now();");
    await sleep(Math.max(0, mainView + atS * 1000 - now));
    const clickedAt = (await s.run("return performance.now();")) - mainView;
    await s.run(`${row}.click();`);
    await s.until(`document.querySelector('.detail[aria-busy="false"]')`, "the part's detail");
    await s.run(`(${START_VIEW})();`);
    const view = await s.until("window.__viewMs", "the viewer's first frame or the tab's message", SLOW);
    if (typeof view !== "number") throw new Error(`the 3D tab says: ${view}`);
    const [viewStart, canvasAt] = await s.run("return [window.__viewStart, window.__canvasAt];");
    // The same part's 3D tab again, after a look at its Details tab.
    await s.run(`document.querySelector(".tab-btn").click();`);
    await s.painted();
    await s.run(`(${START_VIEW})();`);
    const again = await s.until("window.__viewMs", "the viewer's first frame, again", SLOW);
    await s.until(BOTH_PREPARED, "the reader's and the viewer's preparations", SLOW);
    const reader = await s.run(`return ${PREPARED_MS};`);
    const viewer = await s.run(`return ${VIEWER_PREPARED_MS};`);
    const readerEnd = (await s.run(`return ${measureEnd(READER_PREPARED)};`)) - mainView;
    const viewerEnd = (await s.run(`return ${measureEnd(VIEWER_PREPARED)};`)) - mainView;
    const started = Math.min(readerEnd - reader, viewerEnd - viewer);
    const ended = Math.max(readerEnd, viewerEnd);
    const s1 = (t) => `${(t / 1000).toFixed(1)} s`;
    console.log(`at ${atS} s (clicked ${s1(clickedAt)} after the main view): first 3D view ${ms(view)}, again ${ms(again)}; ` +
      `preparation from ${s1(started)} to ${s1(ended)} after the main view ` +
      `(the reader's ${ms(reader)} to ${s1(readerEnd)}, the viewer's ${ms(viewer)} to ${s1(viewerEnd)})`);
    if (DEBUG) {
      const log = await s.run("return window.__readLog;");
      const [workerAt, readyAt] = await s.run("return [window.__workerAt, window.__readyAt];");
      if (readyAt) console.log(`  reader created ${ms(readyAt - workerAt)} after its worker started at ${((workerAt - mainView) / 1000).toFixed(1)} s`);
      const last = log.at(-1);
      if (last?.answered) console.log(`  first view: click to read posted ${ms(last.posted - viewStart)}, read ${ms(last.answered - last.posted)}, answer to canvas ${ms(canvasAt - last.answered)}, canvas to frame ${ms(viewStart + view - canvasAt)}`);
      console.log(`  reads: ${log.map((r) => `${Math.round(r.bytes / 1024)} KB ${r.answered ? ms(r.answered - r.posted) : "-"} at ${((r.posted - mainView) / 1000).toFixed(1)} s`).join("; ")}`);
    }
  } finally {
    await s?.close();
    home.remove();
  }
}

benchLibrary();
const sim = await startBuildSim(SERVED, MODEL_FILE ? ["--step-file", path.resolve(MODEL_FILE)] : []);
try {
  const model = await largestModel(1, sim.base);
  console.log(`${new Date().toISOString()}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}; build ${process.env.BUILD}`);
  const what = MODEL_FILE ? path.basename(MODEL_FILE) : `package ${model.pkg}`;
  console.log(`model: ${what}, ${model.text.length} bytes of STEP, part ${model.parts[0].source_pn}`);
  for (let run = 0; run < RUNS; run++) for (const atS of AT_S) await session(model, atS);
} finally {
  await sim.stop();
}
