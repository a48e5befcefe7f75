// The 3D view's costs, measured in Debian's headless chromium with SwiftShader
// WebGL against the built page (ui/dist), by hand, never by a test run:
//   - the bytes of the page's start-up load, what the reader's preparation
//     after the first results adds, and what the first use of the 3D tab adds;
//   - in the application page: the first 3D view after start (the page has
//     shown results and prepared the STEP reader at idle) against later views,
//     each a click on the 3D tab of another part with the same model, to the
//     viewer's first frame;
//   - in the 3D tab's test host (no preparation there): the time from STEP
//     text to the first rendered frame, cold (the reader module is created
//     first) and warm (a later mount in the same page).
// The model is the largest the parts API simulator serves, or the STEP file
// given with --model (a KiCad model of kicad-packages3d, say).
//
//   node bench/model-viewer/bench.mjs [BUILD_DIR] [--runs N] [--starts M] [--viewer-preloaded] [--model FILE.step]
// --runs: later views (and warm mounts) per page; --starts: fresh application
// pages, each with its first view (the figures are the medians over them);
// --viewer-preloaded: the viewer's chunk is imported before the first view,
// to show what loading it at idle as well would save.
// The real window's figures: window.mjs beside this file.
import fs from "node:fs";
import path from "node:path";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const runs = option("--runs", 5);
const starts = option("--starts", 1);
const preloadAt = args.indexOf("--viewer-preloaded");
const viewerPreloaded = preloadAt >= 0 && args.splice(preloadAt, 1).length > 0;
const modelAt = args.indexOf("--model");
const modelFile = modelAt >= 0 ? path.resolve(args.splice(modelAt, 2)[1]) : null;
// The helpers read BUILD when they are loaded: set it first.
process.env.BUILD = path.resolve(args[0] ?? path.join(import.meta.dirname, "..", "..", "build"));
const { DIST, WEBGL_ARGS, launch, openPage } = await import("../../ui/test/page/harness.mjs");
const { BOTH_PREPARED, PREPARED_MS, START_VIEW, VIEWER_PREPARED_MS, largestModel, median, ms } = await import("./views.mjs");

/** Bytes of every response the page received while `action` ran, by file. */
async function responseBytes(page, action) {
  const files = new Map();
  const pending = [];
  const onResponse = (response) => pending.push(response.body().then(
    (body) => files.set(new URL(response.url()).pathname, body.length),
    () => files.set(new URL(response.url()).pathname, 0),
  ));
  page.on("response", onResponse);
  await action();
  await page.waitForLoadState("networkidle");
  page.off("response", onResponse);
  await Promise.all(pending);
  return files;
}
const total = (files) => [...files.values()].reduce((a, b) => a + b, 0);
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
const list = (what, files) => {
  for (const [file, n] of files) console.log(`  ${what} ${file}: ${n} bytes`);
};
const SLOW = { timeout: 300_000 };

const model = modelFile
  ? { pkg: path.basename(modelFile, ".step"), lcsc: "-", text: fs.readFileSync(modelFile, "utf8"), packages: "-" }
  : await largestModel();
const { browser } = await launch({ args: WEBGL_ARGS });
try {
  // The application page with runs + 1 parts that all have the model.
  const FIRST = 90_000;
  const setup = `for (let i = 0; i <= ${runs}; i++) {
      window.__fake.addPart("qm-catalog", ${FIRST} + i, { mfr: "QMBENCH-" + i, has_model: true, has_cad: true });
      window.__fake.steps[${FIRST} + i] = ${JSON.stringify(model.text)};
    }`;
  const viewerChunk = fs.readdirSync(path.join(DIST, "assets")).find((f) => /^stepViewer-.*\.js$/.test(f));
  const firsts = [];
  const laters = [];
  for (let start = 0; start < starts; start++) {
    const opened = await openPage(browser, { setup: { content: setup } });
    const { page } = opened;
    const startup = await responseBytes(page, () => page.reload());
    const prepared = await responseBytes(page, async () => {
      await page.fill(".search-input", "QMBENCH");
      await page.waitForSelector(".part-row");
      await page.waitForFunction(BOTH_PREPARED, null, SLOW);
    });
    const preparedMs = await page.evaluate(PREPARED_MS);
    const viewerPreparedMs = await page.evaluate(VIEWER_PREPARED_MS);
    if (viewerPreloaded) await page.evaluate((file) => import(`/assets/${file}`), viewerChunk);

    const views = [];
    let viewer;
    for (let i = 0; i <= runs; i++) {
      await page.click(`.part-row:has(.part-lcsc:text-is("C${FIRST + i}"))`);
      await page.waitForSelector('.detail[aria-busy="false"]');
      const fetched = await responseBytes(page, async () => {
        await page.evaluate(`(${START_VIEW})()`);
        await page.waitForFunction("window.__viewMs !== undefined", null, SLOW);
      });
      const t = await page.evaluate("window.__viewMs");
      if (typeof t !== "number") throw new Error(`the 3D tab says: ${t}`);
      views.push(t);
      if (i === 0) viewer = fetched;
      await page.click('.tab-btn:text-is("Details")');
    }
    await opened.context.close();
    if (start === 0) {
      console.log(`start-up load: ${total(startup)} bytes (${kb(total(startup))}) in ${startup.size} files`);
      list("start-up", startup);
      list("the preparation adds", prepared);
      list("the first 3D view adds", viewer);
      console.log(modelFile
        ? `model: ${modelFile}, ${model.text.length} bytes of STEP`
        : `largest model: package ${model.pkg} (C${model.lcsc}), ${model.text.length} bytes of STEP, of ${model.packages} packages`);
    }
    const later = views.slice(1);
    console.log(`start ${start + 1}: reader preparation ${ms(preparedMs)}, viewer's ${ms(viewerPreparedMs)}; first 3D view ${ms(views[0])}; ` +
      `later views median ${ms(median(later))} (min ${ms(Math.min(...later))}, max ${ms(Math.max(...later))})`);
    firsts.push(views[0]);
    laters.push(...later);
  }
  console.log(`application page${viewerPreloaded ? " (viewer chunk preloaded)" : ""}, click on the 3D tab to first frame: ` +
    `first view after start median ${ms(median(firsts))} (${starts} starts); later views median ${ms(median(laters))} ` +
    `(${laters.length} views); first/later ${(median(firsts) / median(laters)).toFixed(2)}`);

  // The test host: the viewer alone, without the page's preparation.
  const host = await openPage(browser, { path: "/dev/model-tab.html" });
  const timeToFrame = () => host.page.evaluate(async (text) => {
    const box = document.createElement("div");
    box.style.cssText = "width: 800px; height: 420px";
    document.body.append(box);
    const { mountStepViewer } = await window.__modelTabHost.viewer();
    const t0 = performance.now();
    const dispose = await mountStepViewer(box, text);
    // The viewer draws in its first animation frame; a frame requested after
    // the mount runs after it.
    await new Promise((r) => requestAnimationFrame(() => r()));
    const elapsed = performance.now() - t0;
    dispose();
    box.remove();
    return elapsed;
  }, model.text);
  let cold;
  await responseBytes(host.page, async () => (cold = await timeToFrame()));
  const warm = [];
  for (let i = 0; i < runs; i++) warm.push(await timeToFrame());
  console.log(`test host, STEP text to first frame: cold ${ms(cold)}; warm median ${ms(median(warm))}, ` +
    `min ${ms(Math.min(...warm))}, max ${ms(Math.max(...warm))} (${runs} runs); cold/warm ${(cold / median(warm)).toFixed(2)}`);
  await host.context.close();
} finally {
  await browser.close();
}
