// The 3D view's costs, measured in Debian's headless chromium with SwiftShader
// WebGL against the built page (ui/dist), by hand, never by a test run:
//   - the bytes of the page's start-up load, and what the first use of the
//     3D tab adds (the viewer chunk with three.js, and the reader's .wasm);
//   - the time from STEP text to the first rendered frame, for the largest
//     model the parts API simulator serves: cold (the reader module is
//     created first) and warm (a later mount in the same page).
//
//   node bench/model-viewer/bench.mjs [BUILD_DIR] [--runs N]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { WEBGL_ARGS, launch, openPage } from "../../ui/test/page/harness.mjs";

const root = path.resolve(import.meta.dirname, "..", "..");
const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 5;
process.env.BUILD = path.resolve(args[0] ?? path.join(root, "build"));
const { fetchStep, startSim } = await import("../../tests/e2e/lib/sim.mjs");

/** The simulator's largest STEP model among the packages of a generated library. */
async function largestModel() {
  const cache = path.join(root, ".cache", "bench", "model-viewer");
  fs.mkdirSync(path.join(cache, "served"), { recursive: true });
  const manifestFile = path.join(cache, "manifest.json");
  if (!fs.existsSync(manifestFile)) {
    execFileSync(path.join(process.env.BUILD, "gen-library"),
      ["--parts", "3000", "--seed", "7", "--manifest", manifestFile, path.join(cache, "served", "qm-bench.sqlite3")]);
  }
  const manifest = JSON.parse(fs.readFileSync(manifestFile, "utf8"));
  const byPackage = new Map();
  for (const p of manifest.parts) {
    if (p.source === "jlc") byPackage.set(p.package, [...(byPackage.get(p.package) ?? []), p]);
  }
  const sim = await startSim(path.join(cache, "served"));
  try {
    // One part with a model per package: a model's solids follow its package.
    let best = { text: "" };
    for (const [pkg, parts] of byPackage) {
      for (const { lcsc } of parts) {
        const text = await fetchStep(sim.base, lcsc);
        if (text === null) continue;
        if (text.length > best.text.length) best = { pkg, lcsc, text };
        break;
      }
    }
    return { ...best, packages: byPackage.size };
  } finally {
    await sim.stop();
  }
}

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

const model = await largestModel();
const { browser } = await launch({ args: WEBGL_ARGS });
try {
  // Start-up: the application page as it loads.
  const opened = await openPage(browser, {});
  const startup = await responseBytes(opened.page, () => opened.page.reload());
  await opened.context.close();

  const { page } = await openPage(browser, { path: "/dev/model-tab.html" });
  const timeToFrame = () => page.evaluate(async (text) => {
    const box = document.createElement("div");
    box.style.cssText = "width: 800px; height: 420px";
    document.body.append(box);
    const { mountStepViewer } = await window.__modelTabHost.viewer();
    const t0 = performance.now();
    const dispose = await mountStepViewer(box, text);
    // The viewer draws in its first animation frame; a frame requested after
    // the mount runs after it.
    await new Promise((r) => requestAnimationFrame(() => r()));
    const ms = performance.now() - t0;
    dispose();
    box.remove();
    return ms;
  }, model.text);

  // The first mount: the viewer module and the reader's .wasm arrive, and the
  // reader module is created.
  let cold;
  const added = await responseBytes(page, async () => (cold = await timeToFrame()));
  console.log(`start-up load: ${total(startup)} bytes (${kb(total(startup))}) in ${startup.size} files`);
  for (const [file, n] of added) console.log(`  the first 3D view adds ${file}: ${n} bytes`);
  console.log(`start-up load with the viewer module: ${total(startup) + total(added)} bytes ` +
    `(${kb(total(startup) + total(added))})`);

  const warm = [];
  for (let i = 0; i < runs; i++) warm.push(await timeToFrame());
  warm.sort((a, b) => a - b);
  console.log(`largest model: package ${model.pkg} (C${model.lcsc}), ${model.text.length} bytes of STEP, of ${model.packages} packages`);
  console.log(`STEP text to first frame: cold ${cold.toFixed(0)} ms; warm median ${warm[warm.length >> 1].toFixed(0)} ms, ` +
    `min ${warm[0].toFixed(0)} ms, max ${warm[warm.length - 1].toFixed(0)} ms (${runs} runs)`);
} finally {
  await browser.close();
}
