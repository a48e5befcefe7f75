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

/**
 * Draws one text in the element on a fresh page of `browser`, with the named
 * footprint layers hidden through their panel rows (names the footprint does
 * not use are ignored), or with `only` every layer but those named, and
 * answers the canvas as a PNG ({ png }) or the element's message ({ error }).
 * `adjust(page, canvasBox)`, when given, runs after the layers are hidden and
 * before the picture is taken.
 */
export async function elementPicture(browser, script, { kind, text, width, height, hide = [], only, adjust }) {
  const { page, context } = await openPreviewPage(browser, script, { width, height });
  try {
    // The text goes in before the element is connected, so its first refresh shows it.
    await page.evaluate(({ kind, text, width, height }) => {
      const el = document.createElement("qm-part-preview");
      el.setAttribute("kind", kind);
      el.style.cssText = `display:block;width:${width}px;height:${height}px`;
      el.text = text;
      document.body.append(el);
    }, { kind, text, width, height });
    const message = await settled(page);
    if (message !== null) return { error: message };
    if (only) {
      const rows = await page.locator(".qm-layer-row").evaluateAll((els) => els.map((el) => el.dataset.layer));
      hide = [...hide, ...rows.filter((layer) => !only.includes(layer))];
    }
    for (const layer of hide) {
      const row = page.locator(`.qm-layer-row[data-layer="${layer.replace(/["\\]/g, "\\$&")}"]`);
      if ((await row.count()) > 0) await row.click();
    }
    if (adjust) {
      const box = await page.locator("qm-part-preview canvas").boundingBox();
      if (!box) throw new Error("the preview shows no canvas");
      await adjust(page, box);
    }
    const url = await page.evaluate(
      () =>
        new Promise((resolve) =>
          // Two frames: the last redraw is on screen before the picture is taken.
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              const canvas = document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas");
              resolve(canvas.toDataURL("image/png"));
            }),
          ),
        ),
    );
    return { png: Buffer.from(url.slice(url.indexOf(",") + 1), "base64") };
  } finally {
    await context.close();
  }
}
