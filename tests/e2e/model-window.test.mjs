// The 3D tab in the real window: WebKitWebDriver drives the test build (its
// "--automation" switch), whose page files include the 3D tab's test host
// (dev/model-tab.html, left out of release builds). A simulator part's model
// is fetched through get_part_step and mounts, and the canvas shows something
// other than the background. The WebGL renderer WebKitGTK used is written as
// a test diagnostic.
//
// Needs a build whose parts API address is a loopback one (see journey.test.mjs)
// and starts the simulator there; skips and says why otherwise.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { APP, childPids, makeHome, processName, startSession, waitFor } from "./lib/app.mjs";
import { GEN, SIM, buildApiPort, fetchStep, portInUse, startSim } from "./lib/sim.mjs";

const DRIVER = "/usr/bin/WebKitWebDriver";
const SHOTS = path.resolve(import.meta.dirname, "..", "..", "test-results", "model");
const DIST = path.resolve(import.meta.dirname, "..", "..", "ui", "dist");
const HOST_PAGE = path.join(DIST, "dev", "model-tab.html");

function missing() {
  for (const [file, what] of [[APP, "the application"], [SIM, "the parts API simulator"], [GEN, "the library generator"],
    [DRIVER, "WebKitWebDriver (package webkit2gtk-driver)"], [HOST_PAGE, "the page build's 3D tab host"]]) {
    if (!fs.existsSync(file)) return `${what} is missing: ${file}`;
  }
  if (!process.env.DISPLAY) return "no X display (run under xvfb-run, as tests/run-e2e.sh does)";
  return buildApiPort().reason ?? null;
}

const skip = missing();
let home, sim, session, part;

before(async () => {
  if (skip) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  home = makeHome();
  const libs = path.join(home.root, "served");
  fs.mkdirSync(libs);
  const manifestFile = path.join(home.root, "manifest.json");
  execFileSync(GEN, ["--parts", "200", "--seed", "3", "--manifest", manifestFile, path.join(libs, "qm-basic.sqlite3")]);
  const { port } = buildApiPort();
  if (await portInUse(port)) throw new Error(`port ${port}, the build's parts API address, is taken by another process`);
  sim = await startSim(libs, port);
  for (const p of JSON.parse(fs.readFileSync(manifestFile, "utf8")).parts) {
    if (p.source === "jlc" && (await fetchStep(sim.base, p.lcsc)) !== null) {
      part = p;
      break;
    }
  }
  assert.ok(part, "a part with a model");
  session = await startSession(home);
});

after(async () => {
  await session?.close();
  await sim?.stop();
  home?.remove();
});

const until = (expr, what, timeoutMs = 120_000) =>
  waitFor(() => session.execute(`return (${expr});`), { what, timeoutMs, intervalMs: 100 });

/** The window's pixels at the given page points (CSS px), from a WebDriver screenshot. */
async function windowPixels(points) {
  const png = await session.screenshot();
  fs.writeFileSync(path.join(SHOTS, "model-tab.png"), Buffer.from(png, "base64"));
  return session.executeAsync(
    `const [png, points, done] = arguments;
     const img = new Image();
     img.onload = () => {
       const c = document.createElement("canvas");
       [c.width, c.height] = [img.width, img.height];
       const g = c.getContext("2d");
       g.drawImage(img, 0, 0);
       const scale = img.width / window.innerWidth;
       done(points.map(([x, y]) => [...g.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data.slice(0, 3)]));
     };
     img.src = "data:image/png;base64," + png;`,
    [png, points],
  );
}

test("a simulator part's model mounts in the real window", { skip: skip ?? false }, async (t) => {
  await until(`document.readyState === "complete" && !!window.__quillmar`, "the page");
  await session.execute(`location.href = "dev/model-tab.html?lcsc=${part.lcsc}&source=jlc&has_model=1";`);
  await until(`!!document.querySelector("#tab-model")`, "the 3D tab host");
  await session.click(await session.findCss("#tab-model"));
  const state = await until(`document.querySelector(".model-viewer canvas") ? "mounted" : document.querySelector(".model-frame")?.textContent.trim()`,
    "the viewer or a message");
  assert.equal(state, "mounted");

  const renderer = await session.execute(`const gl = document.createElement("canvas").getContext("webgl2") ?? document.createElement("canvas").getContext("webgl");
    if (!gl) return "no WebGL";
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    return [gl.getParameter(gl.VERSION), info ? gl.getParameter(info.UNMASKED_VENDOR_WEBGL) : "", info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER)].join(" | ");`);
  t.diagnostic(`WebKitGTK WebGL as the page sees it: ${renderer}`);
  // WebKit hides the real renderer from pages; the GL drivers its processes
  // mapped say which one draws.
  const drivers = new Set();
  const walk = (pid) => {
    for (const child of childPids(pid)) {
      const maps = fs.existsSync(`/proc/${child}/maps`) ? fs.readFileSync(`/proc/${child}/maps`, "utf8") : "";
      for (const m of maps.matchAll(/\/[^\s]*(?:_dri\.so|libgallium[^\s]*|libEGL_mesa[^\s]*|libGLX_mesa[^\s]*|libvulkan_[^\s]*)/g)) {
        drivers.add(`${processName(child)}: ${path.basename(m[0])}`);
      }
      walk(child);
    }
  };
  walk(session.appPid);
  t.diagnostic(`GL drivers mapped: ${[...drivers].join(", ") || "none"}`);

  await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
  const box = await session.execute(`const r = document.querySelector(".model-viewer canvas").getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];`);
  const [left, top, width, height] = box;
  const [corner, centre] = await windowPixels([[left + 2, top + 2], [left + width / 2, top + height / 2]]);
  t.diagnostic(`corner ${corner}, centre ${centre}`);
  assert.deepEqual(corner, [21, 23, 28], "the background");
  assert.notDeepEqual(centre, [21, 23, 28], "the model");
  assert.ok(width > 0 && height === 420);

  // The reader's WebAssembly file is one of the embedded page files, typed so
  // that it compiles while it streams.
  const wasmFile = fs.readdirSync(path.join(DIST, "assets")).find((f) => f.endsWith(".wasm"));
  const wasm = await session.executeAsync(`const [file, done] = arguments;
    fetch(new URL("../assets/" + file, location.href)).then(
      async (r) => done([r.status, r.headers.get("content-type"), (await r.arrayBuffer()).byteLength]), (e) => done(String(e)));`, [wasmFile]);
  assert.deepEqual(wasm, [200, "application/wasm", fs.statSync(path.join(DIST, "assets", wasmFile)).size]);
});
