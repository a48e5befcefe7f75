// A model's 3D tab visited again: the first visit of each model against the
// next ones after a look at another tab, in the 3D tab's test host
// (dev/model-tab.html), by hand, never by a test run. Each visit is a click on
// the 3D tab to the viewer's first frame; the models are KiCad's own
// (Debian's kicad-packages3d, as kicad.mjs reads them), answered as the
// parts' STEP texts by the scripted fake back end of the page tests, in
// Debian's headless chromium (SwiftShader WebGL).
// The host's first mount reads the reader's small model first (the page's
// preparation does that in the application), so each first visit is a first
// read of its model by a warm reader.
//
//   node bench/model-viewer/revisit.mjs [BUILD_DIR] [--visits N] [MODEL.step ...]
// MODEL paths are relative to the 3dmodels folder; without any, a 1 MB and
// an 8.7 MB model. --visits: visits per model, the first included (default 3).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { CORPUS_SHARE, optionValue } from "../lib/options.mjs";

const args = process.argv.slice(2);
const VISITS = Number(optionValue("--visits", "3"));
const positional = args.filter((a, i) => !a.startsWith("--") && args[i - 1] !== "--visits");
const ROOT = path.resolve(import.meta.dirname, "..", "..");
process.env.BUILD = path.resolve(positional[0] && !positional[0].endsWith(".step") ? positional.shift() : path.join(ROOT, "build"));
const FIXED = [
  "Connector_USB.3dshapes/USB_C_Receptacle_GCT_USB4105-xx-A_16P_TopMnt_Horizontal.step",
  "Inductor_THT.3dshapes/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
];
const models = (positional.length ? positional : FIXED).map((m, i) => ({
  name: path.basename(m, ".step"),
  text: fs.readFileSync(path.join(CORPUS_SHARE, "3dmodels", m), "utf8"),
  lcsc: 95_000 + i,
}));
const { START_VIEW, median, ms } = await import("./views.mjs");
const PRIMER = fs.readFileSync(path.join(ROOT, "ui", "src", "lib", "model3d", "primer.step"), "utf8");

/**
 * The visits of every model through `page`: run(script, ...args) runs a page
 * function's text and answers its value, waitView() the viewer's first frame.
 */
async function visitAll(page) {
  await page.run(`async (text) => {
    const box = document.createElement("div");
    document.body.append(box);
    const { mountStepViewer } = await window.__modelTabHost.viewer();
    (await mountStepViewer(box, text))();
    box.remove();
  }`, PRIMER);
  console.log(`| model | STEP | first visit | later visits |`);
  console.log("|---|---:|---:|---|");
  for (const model of models) {
    await page.run(`(lcsc) => window.__modelTabHost.select({ lcsc })`, model.lcsc);
    const visits = [];
    for (let i = 0; i < VISITS; i++) {
      await page.run(`${START_VIEW}`);
      const t = await page.waitView();
      if (typeof t !== "number") throw new Error(`the 3D tab says: ${t}`);
      visits.push(t);
      await page.run(`() => document.querySelector("#tab-details").click()`);
    }
    console.log(`| ${model.name} | ${Math.round(model.text.length / 1024).toLocaleString("en-US")} KB | ${ms(visits[0])} | ` +
      `${visits.slice(1).map(ms).join(", ")} (median ${ms(median(visits.slice(1)))}) |`);
  }
}

console.log(`${new Date().toISOString()}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}; chromium`);
const { WEBGL_ARGS, launch, openPage } = await import("../../ui/test/page/harness.mjs");
const { browser } = await launch({ args: WEBGL_ARGS });
try {
  const steps = Object.fromEntries(models.map((m) => [m.lcsc, m.text]));
  const { page } = await openPage(browser, { path: "/dev/model-tab.html", setup: `window.__fake.steps = ${JSON.stringify(steps)};` });
  await visitAll({
    run: (fn, arg) => page.evaluate(`(${fn})(${arg === undefined ? "" : JSON.stringify(arg)})`),
    waitView: async () => (await page.waitForFunction("window.__viewMs", null, { timeout: 300_000 })).jsonValue(),
  });
} finally {
  await browser.close();
}
