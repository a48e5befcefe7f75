// The 3D tab in the real window: WebKitWebDriver drives the test build (its
// "--automation" switch), whose page files include the 3D tab's test host
// (dev/model-tab.html, left out of release builds). A simulator part's model
// is fetched through get_part_step and mounts, and the canvas shows something
// other than the background. The WebGL renderer WebKitGTK used is written as
// a test diagnostic.
//
// Needs a loopback test build (see lib/window.mjs) and starts the simulator
// on its port; skips and says why otherwise.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { childPids, makeHome, processName, startSession, waitFor } from "../lib/app.mjs";
import { screenshotPixels, serveLibraryWithModel, windowSkipReason } from "../lib/window.mjs";

const SHOTS = path.resolve(import.meta.dirname, "..", "..", "..", "test-results", "model");
const DIST = path.resolve(import.meta.dirname, "..", "..", "..", "ui", "dist");
const HOST_PAGE = path.join(DIST, "dev", "model-tab.html");

const skip = windowSkipReason([[HOST_PAGE, "the page build's 3D tab host"]]);
let home, sim, session, part;

before(async () => {
  if (skip) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  home = makeHome();
  ({ sim, part } = await serveLibraryWithModel(home, "qm-basic", 200));
  session = await startSession(home);
});

after(async () => {
  await session?.close();
  await sim?.stop();
  home?.remove();
});

const until = (expr, what, timeoutMs = 120_000) =>
  waitFor(() => session.execute(`return (${expr});`), { what, timeoutMs, intervalMs: 100 });

/** The window's pixels at the given page points (CSS px); the screenshot is kept. */
async function windowPixels(points) {
  const png = await session.screenshot();
  fs.writeFileSync(path.join(SHOTS, "model-tab.png"), Buffer.from(png, "base64"));
  return screenshotPixels(session, png, points);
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
