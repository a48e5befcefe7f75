// The 3D view with KiCad's own models (Debian's kicad-packages3d, fetched by
// tools/kicad-corpus/fetch.sh packages3d into the ignored cache), by hand,
// never by a test run:
//   - under Node, the STEP reader alone (occt-import-js, the page's WebAssembly
//     file): each model read with the reader's default tessellation and with
//     the viewer's (READER_PARAMS), after one read that compiles the code, and
//     the regrouping into one part per colour; triangles, colours, heap;
//   - in Debian's headless chromium (SwiftShader WebGL), the 3D tab's test
//     host: STEP text to the viewer's first frame for each model, the read in
//     the reader's worker, the longest pause of a 10 ms page timer
//     meanwhile (the page's own thread), the reader's memory after the read
//     and the workers the page has started (a worker whose memory passed
//     the limit is ended after its read and a fresh one started).
//
//   node bench/model-viewer/kicad.mjs [BUILD_DIR] [--runs N] [--node-only | --chromium-only] [MODEL.step ...]
// MODEL paths are relative to the 3dmodels folder; without any, the fixed set
// below (10 KB to 9 MB). --runs: views per model in chromium (the first of a
// model included), default 3.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const flag = (name) => {
  const at = args.indexOf(name);
  return at >= 0 && args.splice(at, 1).length > 0;
};
const runs = option("--runs", 3);
const nodeOnly = flag("--node-only");
const chromiumOnly = flag("--chromium-only");
const ROOT = path.resolve(import.meta.dirname, "..", "..");
process.env.BUILD = path.resolve(args[0] && !args[0].endsWith(".step") ? args.shift() : path.join(ROOT, "build"));
const MODELS_DIR = path.join(process.env.KICAD_CORPUS_CACHE ?? path.join(ROOT, ".cache", "kicad-corpus"),
  "kicad9", "usr", "share", "kicad", "3dmodels");

/** From 10 KB to 9 MB; the examples among them. */
const FIXED = [
  "Battery.3dshapes/Battery_CR1225.step",
  "LED_THT.3dshapes/LED_D5.0mm.step",
  "Package_TO_SOT_THT.3dshapes/TO-5-3.step",
  "Package_TO_SOT_SMD.3dshapes/SOT-23.step",
  "Package_QFP.3dshapes/LQFP-64_10x10mm_P0.5mm.step",
  "Package_DFN_QFN.3dshapes/ArtInChip_QFN-88-1EP_10x10mm_P0.4mm_EP6.74x6.74mm.step",
  "Connector_USB.3dshapes/USB_C_Receptacle_GCT_USB4105-xx-A_16P_TopMnt_Horizontal.step",
  "Package_BGA.3dshapes/BGA-1295_37.5x37.5mm_Layout36x36_P1.0mm.step",
  "Inductor_THT.3dshapes/L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
  "Connector_Molex.3dshapes/Molex_SlimStack_54722-0804_2x40_P0.50mm_Vertical.step",
];
const models = (args.length ? args : FIXED).map((m) => ({ name: path.basename(m, ".step"), file: path.join(MODELS_DIR, m) }));
const missing = models.filter((m) => !fs.existsSync(m.file));
if (missing.length) {
  console.error(`missing: ${missing.map((m) => m.file).join(", ")}\nfetch them: tools/kicad-corpus/fetch.sh packages3d`);
  process.exit(1);
}
for (const model of models) model.text = fs.readFileSync(model.file, "utf8");

// The viewer's own reader code, in TypeScript.
(await import("tsx/esm/api")).register();
const { READER_PARAMS, readStepMeshes } = await import("../../ui/src/lib/model3d/stepReader.ts");
const { modelParts } = await import("../../ui/src/lib/model3d/modelParts.ts");
const ms = (x) => `${Math.round(x).toLocaleString("en-US")} ms`;
const kb = (n) => `${Math.round(n / 1024).toLocaleString("en-US")} KB`;

// Under Node: the reader alone.
const require = createRequire(path.join(ROOT, "ui", "package.json"));
const reader = await require("occt-import-js")();
const triangles = (meshes) => meshes.reduce((n, m) => n + (m.index?.array.length ?? 0) / 3, 0);
// Wall time and the process's processor time: on a shared machine the
// second says what the read costs, the first what it took meanwhile.
const timed = (params, text) => {
  const [t0, c0] = [performance.now(), process.cpuUsage()];
  const result = reader.ReadStepFile(new TextEncoder().encode(text), params);
  const cpu = process.cpuUsage(c0);
  return { ms: performance.now() - t0, cpu: (cpu.user + cpu.system) / 1000, meshes: result.meshes ?? [] };
};
const both = (t) => `${ms(t.ms)} (processor ${ms(t.cpu)})`;
if (!chromiumOnly) {
  console.log("Node, the reader alone (the faster of two reads each, alternating, after one read of the same model):");
  console.log(`load average at the start: ${os.loadavg()[0].toFixed(1)}`);
  console.log("| model | STEP | default: read, triangles | viewer's: read, triangles | parts by colour: time, parts | colours on faces |");
  console.log("|---|---:|---:|---:|---:|---|");
  for (const model of models) {
    timed(READER_PARAMS, model.text);
    const faster = (a, b) => (a.ms <= b.ms ? a : b);
    let before = timed(null, model.text);
    let ours = timed(READER_PARAMS, model.text);
    before = faster(before, timed(null, model.text));
    ours = faster(ours, timed(READER_PARAMS, model.text));
    const meshes = readStepMeshes(reader, model.text);
    const t1 = performance.now();
    const parts = modelParts(meshes);
    const split = performance.now() - t1;
    const faces = meshes.flatMap((m) => m.brep_faces ?? []);
    const coloured = faces.filter((f) => f.color).length;
    console.log(`| ${model.name} | ${kb(model.text.length)} | ${both(before)}, ${triangles(before.meshes).toLocaleString("en-US")} | ` +
      `${both(ours)}, ${triangles(meshes).toLocaleString("en-US")} | ${ms(split)}, ${parts.length} | ` +
      `${coloured} of ${faces.length} faces; mesh colours ${meshes.filter((m) => m.color).length} of ${meshes.length} |`);
  }
  console.log(`rss after the reads: ${Math.round(process.memoryUsage().rss / 1e6)} MB`);
}
if (nodeOnly) process.exit(0);

// In chromium: the test host's viewer.
const { WEBGL_ARGS, launch, openPage } = await import("../../ui/test/page/harness.mjs");
const { median } = await import("./views.mjs");
const { browser } = await launch({ args: WEBGL_ARGS });
try {
  // Counts the page's workers and keeps the reader's memory of each answer.
  const WORKERS = `window.__workers = { started: 0, heaps: [] };
    const PageWorker = window.Worker;
    window.Worker = class extends PageWorker {
      constructor(...args) {
        super(...args);
        window.__workers.started++;
        this.addEventListener("message", (e) => {
          if (e.data?.type === "read" && e.data.heapBytes !== undefined) window.__workers.heaps.push(e.data.heapBytes);
        });
      }
    };`;
  const host = await openPage(browser, { path: "/dev/model-tab.html", setup: { content: WORKERS } });
  const workers = () => host.page.evaluate(() => ({ started: window.__workers.started, heap: window.__workers.heaps.at(-1) }));
  const mb = (n) => (n === undefined ? "-" : `${Math.round(n / 2 ** 20)} MB`);
  const view = (text) => host.page.evaluate(async (text) => {
    const box = document.createElement("div");
    box.style.cssText = "width: 800px; height: 420px";
    document.body.append(box);
    const { mountStepViewer } = await window.__modelTabHost.viewer();
    const ticks = [];
    const timer = setInterval(() => ticks.push(performance.now()), 10);
    const t0 = performance.now();
    const dispose = await mountStepViewer(box, text);
    const mounted = performance.now();
    await new Promise((r) => requestAnimationFrame(() => r()));
    const elapsed = performance.now() - t0;
    clearInterval(timer);
    const during = [t0, ...ticks.filter((t) => t < mounted), mounted];
    const pause = Math.max(...during.slice(1).map((t, i) => t - during[i]));
    dispose();
    box.remove();
    return { elapsed, pause };
  }, text);
  const cold = await view(fs.readFileSync(path.join(ROOT, "ui", "src", "lib", "model3d", "primer.step"), "utf8"));
  console.log(`\nchromium, test host: first mount (the small model of the preparation; compiles the reader) ${ms(cold.elapsed)}`);
  console.log(`| model | STEP | first view of the model | later views, median | longest pause of the page's timer while reading | reader's memory after the read | workers started |`);
  console.log("|---|---:|---:|---:|---:|---:|---:|");
  for (const model of models) {
    const views = [];
    for (let i = 0; i < runs; i++) views.push(await view(model.text));
    const later = views.slice(1).map((v) => v.elapsed);
    const { started, heap } = await workers();
    console.log(`| ${model.name} | ${kb(model.text.length)} | ${ms(views[0].elapsed)} | ${later.length ? ms(median(later)) : "-"} | ` +
      `${ms(Math.max(...views.map((v) => v.pause)))} | ${mb(heap)} | ${started} |`);
  }
  await host.context.close();
} finally {
  await browser.close();
}
