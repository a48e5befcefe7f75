// Runs the built page (ui/dist) in Debian's headless chromium behind the host's
// bridge script, with the scripted fake back end in place of the host.
// Serves the files through page.route on a made-up origin, so nothing listens.

import { appendFileSync, existsSync, readFileSync } from "node:fs";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..", "..");
export const DIST = join(root, "ui", "dist");
const REAL_BRIDGE = join(root, "app", "lib", "bridge", "bridge.js");
const STANDIN_BRIDGE = join(here, "bridge-standin.js");
const FAKE = join(here, "fake-backend.js");
/** The back end's command table, written by the build (qm-command-table). */
export const COMMAND_TABLE = join(process.env.BUILD ?? join(root, "build"), "command-table.json");
export const ORIGIN = "http://quillmar.test";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
  ".svg": "image/svg+xml", ".png": "image/png", ".json": "application/json" };

/** The host's bridge script when it is in the tree, else the stand-in with the same protocol. */
export const bridgePath = () => (existsSync(REAL_BRIDGE) ? REAL_BRIDGE : STANDIN_BRIDGE);

/** Extra flags for pages that draw with WebGL: SwiftShader, never a GPU. */
export const WEBGL_ARGS = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];

export async function launch({ args = [] } = {}) {
  if (!existsSync(join(DIST, "index.html"))) throw new Error(`no page build in ${DIST}: run npm run build -w ui`);
  if (!existsSync(COMMAND_TABLE)) throw new Error(`no command table at ${COMMAND_TABLE}: build the back end first`);
  // Playwright gives every launch a fresh, temporary profile of its own
  // (it refuses a --user-data-dir argument) and removes it on close.
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync", ...args],
  });
  return { browser, close: () => browser.close() };
}

/**
 * Opens the page with a fresh fake back end. `setup` runs in the page before
 * the page's own scripts (to shape the fake's state); `clock` installs
 * playwright's fake clock first; `path` is the page to open.
 */
export async function openPage(browser, { setup, width = 1200, height = 800, clock = false, path = "/" } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale: "en-US", timezoneId: "UTC" });
  await context.route(`${ORIGIN}/**`, (route) => {
    const requested = new URL(route.request().url()).pathname;
    const file = normalize(join(DIST, requested === "/" ? "index.html" : requested));
    if (!file.startsWith(DIST) || !existsSync(file)) return route.fulfill({ status: 404, body: "not found" });
    return route.fulfill({ status: 200, contentType: TYPES[extname(file)] ?? "application/octet-stream", body: readFileSync(file) });
  });
  await context.addInitScript({ content: `window.__commandTable = ${readFileSync(COMMAND_TABLE, "utf8")};` });
  // QM_PAGE_CALLS names a file that collects every command the page sends,
  // with the fake's answer, one JSON line each (the fake-versus-dispatcher check).
  if (process.env.QM_PAGE_CALLS) {
    await context.exposeFunction("__qmRecordCall", (call) => appendFileSync(process.env.QM_PAGE_CALLS, `${JSON.stringify(call)}\n`));
  }
  await context.addInitScript({ path: FAKE });
  await context.addInitScript({ path: bridgePath() });
  if (setup) await context.addInitScript(setup);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  if (clock) await page.clock.install();
  await page.goto(`${ORIGIN}${path}`);
  return { page, context, errors };
}

/** The fake's recorded calls of one command (their arguments). */
export const callsOf = (page, cmd) => page.evaluate((c) => window.__fake.of(c), cmd);
export const violations = (page) => page.evaluate(() => window.__fake.violations);
export const fake = (page, fn, arg) => page.evaluate(fn, arg);

/** Waits until `cond` (run in the page) is true. */
export const until = (page, cond, arg) => page.waitForFunction(cond, arg, { timeout: 10_000 });

/**
 * openPage for a test that ends by calling `done()`: `setup` is a function run
 * in the page (with `arg`) before the page's scripts; `done` records the
 * commands the page sent into `sent` (when given), checks that no call broke
 * the command table and that the page threw nothing, and closes the context.
 */
export async function openChecked(browser, opts = {}, sent = null) {
  const o = await openPage(browser, {
    ...opts,
    setup: opts.setup ? { content: `(${opts.setup})(${JSON.stringify(opts.arg ?? null)})` } : undefined,
  });
  o.done = async () => {
    if (sent) sent.push(...(await o.page.evaluate(() => window.__fake.calls.filter((c) => c.kind === "invoke"))));
    const broken = await violations(o.page);
    const errors = o.errors.map(String);
    await o.context.close();
    if (broken.length) throw new Error(`calls that break the command table: ${JSON.stringify(broken)}`);
    if (errors.length) throw new Error(`page errors: ${errors.join("\n")}`);
  };
  return o;
}
