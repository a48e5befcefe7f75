// What the tests that drive the real window share: the reason such a test
// must skip, the simulator started on the build's parts API port (with a
// generated library and a part it has a model for), and a
// WebDriver session with short helpers (page expressions, clicks and typing by
// CSS selector, screenshots after the next paint).
//
// The application's parts API address is a setting of the build
// (QM_API_BASE); these tests need a build whose address is a loopback one
// (development builds default to http://127.0.0.1:18561) and start the
// simulator on that port.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { APP, startSession, waitFor } from "./app.mjs";
import { GEN, SIM, buildApiPort, firstPartWithModel, portInUse, startSim } from "./sim.mjs";

export const DRIVER = "/usr/bin/WebKitWebDriver";

/** Why a real-window test cannot run here (a missing program or file, no display, no loopback build), or null. */
export function windowSkipReason(extra = []) {
  const needed = [[APP, "the application"], [SIM, "the parts API simulator"], [GEN, "the library generator"],
    [DRIVER, "WebKitWebDriver (package webkit2gtk-driver)"], ...extra];
  for (const [file, what] of needed) {
    if (!fs.existsSync(file)) return `${what} is missing: ${file}`;
  }
  if (!process.env.DISPLAY) return "no X display (run under xvfb-run, as tests/run-e2e.sh does)";
  return buildApiPort().reason ?? null;
}

/** Starts the simulator over `libraries` on the build's parts API port. */
export async function startBuildSim(libraries, extraArgs = []) {
  const { port } = buildApiPort();
  if (await portInUse(port)) throw new Error(`port ${port}, the build's parts API address, is taken by another process`);
  return startSim(libraries, port, extraArgs);
}

/**
 * Serves one generated library of `parts` parts as `key` (in the home's
 * "served" folder) from the simulator on the build's port; answers the
 * simulator and the first part it has a model for.
 */
export async function serveLibraryWithModel(home, key, parts) {
  const libs = path.join(home.root, "served");
  fs.mkdirSync(libs);
  const manifest = path.join(home.root, "manifest.json");
  execFileSync(GEN, ["--parts", String(parts), "--seed", "3", "--manifest", manifest, path.join(libs, `${key}.sqlite3`)]);
  const sim = await startBuildSim(libs);
  const part = await firstPartWithModel(sim.base, manifest);
  assert.ok(part, "a part with a model");
  return { sim, part };
}

/** The colours (RGB) of a window screenshot (base64 PNG) at page points (CSS px), decoded in the page. */
export function screenshotPixels(session, png, points) {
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

/** A WebDriver session on the window, with its helpers; `session` is the raw client (lib/app.mjs). */
export async function openWindow(home) {
  const session = await startSession(home);
  const element = (css) => session.findCss(css);
  const run = session.execute;
  return {
    session,
    run,
    click: async (css) => session.click(await element(css)),
    type: async (css, text) => session.sendKeys(await element(css), text),
    /** Polls a page expression until it is truthy; answers its value. */
    until: (expr, what, timeoutMs = 30000) =>
      waitFor(() => run(`return (${expr});`), { what, timeoutMs, intervalMs: 50 }),
    /** Resolves after the page has painted what it shows now. */
    painted: () =>
      session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"),
    /** The window as a PNG file, after the page has painted what it shows now. */
    async screenshot(file) {
      await this.painted();
      fs.writeFileSync(file, Buffer.from(await session.screenshot(), "base64"));
    },
    close: () => session.close(),
  };
}
