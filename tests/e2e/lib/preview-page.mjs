// A page that loads nothing but the canvas library's element script
// (/quillmar-canvas.js) and shows one qm-part-preview element, for the
// element's chromium checks, the render tool and the benchmarks. The files
// are served through page.route on a made-up origin, so nothing listens.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const ROOT = join(import.meta.dirname, "..", "..", "..");
export const ELEMENT_SCRIPT = join(ROOT, "ui", "dist", "quillmar-canvas.js");
const ELEMENT_CONFIG = join(ROOT, "ui", "vite.canvas.config.ts");
// Secure, as the application's own page scheme is (crypto.randomUUID needs it).
export const PREVIEW_ORIGIN = "https://preview.test";

/**
 * The element script: the page build's file, or with `fresh` the same build
 * made in memory from the current sources (what the render tool shows).
 */
export async function elementScript({ fresh = false } = {}) {
  if (!fresh) {
    if (!existsSync(ELEMENT_SCRIPT)) throw new Error(`no ${ELEMENT_SCRIPT}: run npm run build -w ui`);
    return readFileSync(ELEMENT_SCRIPT, "utf8");
  }
  const { build } = await import("vite");
  const out = await build({
    configFile: ELEMENT_CONFIG,
    root: join(ROOT, "ui"),
    logLevel: "silent",
    build: { write: false, sourcemap: false },
  });
  const chunk = (Array.isArray(out) ? out[0] : out).output.find((o) => o.fileName === "quillmar-canvas.js");
  return chunk.code;
}

/** The page: `body` is its markup; the deferred element script comes first in the head. */
export async function openPreviewPage(browser, script, { width = 800, height = 600, deviceScaleFactor = 1, body = "" } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor });
  await context.route(`${PREVIEW_ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === "/quillmar-canvas.js") return route.fulfill({ status: 200, contentType: "text/javascript", body: script });
    if (path === "/") {
      return route.fulfill({
        status: 200,
        contentType: "text/html",
        body: `<!doctype html><html><head><meta charset="utf-8"><script defer src="/quillmar-canvas.js"></script>
<style>html, body { margin: 0; background: #fff; }</style></head><body>${body}</body></html>`,
      });
    }
    return route.fulfill({ status: 404, body: "not found" });
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  await page.goto(`${PREVIEW_ORIGIN}/`);
  await page.waitForFunction(() => customElements.get("qm-part-preview") !== undefined);
  return { page, context, errors };
}

/**
 * Waits until the element (a selector) has finished a refresh: its box holds
 * the canvas and the hint shows, or the box holds a message. Answers the
 * message text, or null for a picture.
 */
export async function settled(page, selector = "qm-part-preview", timeout = 30_000) {
  const handle = await page.waitForFunction(
    (sel) => {
      const root = document.querySelector(sel)?.shadowRoot;
      const msg = root?.querySelector(".box > .msg");
      if (msg) return { message: msg.textContent };
      const canvas = root?.querySelector(".box > canvas");
      const hint = root?.querySelector(".hint");
      return canvas && hint?.style.visibility === "visible" ? { message: null } : false;
    },
    selector,
    { timeout, polling: 10 },
  );
  return (await handle.jsonValue()).message;
}
