// The 3D viewer and the 3D tab in Debian's headless chromium with SwiftShader
// WebGL: the built test host page (ui/dist/dev/model-tab.html) behind the real
// bridge script and the scripted fake back end. Pixels are read from
// screenshots, so they are what the page showed.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { WEBGL_ARGS, callsOf, fake, launch, openPage, until } from "../../ui/test/page/harness.mjs";

const BOX = readFileSync(new URL("../../ui/test/unit/model3d/fixtures/box.step", import.meta.url), "utf8");
const BACKGROUND = [21, 23, 28];

// Counts animation frames requested by anyone, before the page's scripts run.
const countFrames = () => {
  const request = window.requestAnimationFrame.bind(window);
  window.__frames = 0;
  window.requestAnimationFrame = (fn) => (window.__frames++, request(fn));
};

/** The RGB of page pixels (CSS px) in the element's box, from a screenshot. */
async function pixels(page, selector, points) {
  const shot = await page.locator(selector).screenshot();
  return page.evaluate(async ({ png, points }) => {
    const img = new Image();
    img.src = `data:image/png;base64,${png}`;
    await img.decode();
    const c = document.createElement("canvas");
    [c.width, c.height] = [img.width, img.height];
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    return points.map(([fx, fy]) => [...g.getImageData(Math.floor(fx * (img.width - 1)), Math.floor(fy * (img.height - 1)), 1, 1).data.slice(0, 3)]);
  }, { png: shot.toString("base64"), points });
}

/** Mounts the viewer into a fresh container of the given CSS size; keeps its dispose on window.__dispose. */
const mountInto = (page, style, text) =>
  page.evaluate(async ({ style, text }) => {
    const box = document.createElement("div");
    box.id = "probe";
    box.style.cssText = style;
    document.body.append(box);
    const { mountStepViewer } = await window.__modelTabHost.viewer();
    window.__dispose = await mountStepViewer(box, text);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, { style, text });

// Counts the WebGL contexts the page creates, before the page's scripts run.
const countContexts = () => {
  const getContext = HTMLCanvasElement.prototype.getContext;
  window.__contexts = 0;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    if (String(type).startsWith("webgl")) window.__contexts++;
    return getContext.call(this, type, ...rest);
  };
};
const contexts = (page) => page.evaluate(() => window.__contexts);

// Creating the STEP reader compiles a 7.6 MB WebAssembly module, which takes
// a while on a busy machine.
const SLOW = { timeout: 120_000 };
const viewerShown = (page) => page.waitForFunction(() => document.querySelector(".model-viewer canvas"), null, SLOW);
const frameSays = (page, text) =>
  page.waitForFunction((t) => document.querySelector(".model-frame")?.textContent.trim() === t, text, SLOW);

const framesAfter = async (page, ms) => {
  const before = await page.evaluate(() => window.__frames);
  await page.waitForTimeout(ms);
  return (await page.evaluate(() => window.__frames)) - before;
};

describe("3D viewer in chromium", () => {
  let browser;
  before(async () => ({ browser } = await launch({ args: WEBGL_ARGS })));
  after(() => browser?.close());

  const open = (query = "?lcsc=2040&source=jlc&has_model=1", steps = { 2040: BOX }) =>
    openPage(browser, {
      path: `/dev/model-tab.html${query}`,
      setup: [countFrames.toString(), `window.__fake.steps = ${JSON.stringify(steps)};`].map((f, i) => (i ? f : `(${f})();`)).join("\n"),
    });

  test("the model is drawn on the background; dispose leaves no canvas and no frames", async () => {
    const { page, errors } = await open();
    await mountInto(page, "width: 300px; height: 200px", BOX);
    const [corner, centre] = await pixels(page, "#probe canvas", [[0, 0], [0.5, 0.5]]);
    assert.deepEqual(corner, BACKGROUND);
    assert.notDeepEqual(centre, BACKGROUND);
    assert.ok((await framesAfter(page, 300)) > 3, "the loop runs while mounted");

    await page.evaluate(() => window.__dispose());
    assert.equal(await page.locator("canvas").count(), 0);
    assert.equal(await framesAfter(page, 500), 0);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test("a container without a width draws 400 pixels wide", async () => {
    const { page } = await open();
    await mountInto(page, "width: 0; height: 0; overflow: visible", BOX);
    const size = await page.evaluate(() => {
      const c = document.querySelector("#probe canvas");
      return [c.width, c.height, c.clientWidth];
    });
    assert.deepEqual(size, [400, 400, 400]);
    await page.context().close();
  });

  test("the 3D tab mounts the part's model in the tab's area", async () => {
    const { page } = await open();
    await page.click("#tab-model");
    await viewerShown(page);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const [corner, centre] = await pixels(page, ".model-viewer canvas", [[0, 0], [0.5, 0.5]]);
    assert.deepEqual(corner, BACKGROUND);
    assert.notDeepEqual(centre, BACKGROUND);
    assert.deepEqual(await callsOf(page, "get_part_step"), [{ lcsc: 2040, source: "jlc" }]);

    await page.click("#tab-details");
    assert.equal(await page.locator("canvas").count(), 0);
    assert.equal(await framesAfter(page, 500), 0);
    await page.click("#tab-model");
    await viewerShown(page);
    assert.equal((await callsOf(page, "get_part_step")).length, 1, "the second visit is answered from the cache");
    await page.context().close();
  });

  test("leaving the tab while the model loads leaves no viewer and no loop", async () => {
    const { page } = await open();
    await fake(page, () => window.__fake.hold("get_part_step"));
    await page.click("#tab-model");
    await until(page, () => document.querySelector(".model-frame .spinner"));
    await page.click("#tab-details");
    await fake(page, () => window.__fake.releaseAll("get_part_step"));
    await page.waitForTimeout(500);
    assert.equal(await page.locator("canvas").count(), 0);
    assert.equal(await framesAfter(page, 500), 0);
    await page.context().close();
  });

  test("a part without a model: the text, and the next visit asks no more", async () => {
    const { page } = await open("?lcsc=77&source=jlc&has_model=1", {});
    await page.click("#tab-model");
    await frameSays(page, "No 3D model available");
    await page.click("#tab-details");
    await page.click("#tab-model");
    assert.equal((await page.textContent(".model-frame")).trim(), "No 3D model available");
    assert.equal((await callsOf(page, "get_part_step")).length, 1);
    await page.context().close();
  });

  test("a failing command shows its text and is asked again on the next visit", async () => {
    const { page } = await open();
    await fake(page, () => window.__fake.fail("get_part_step", "step fetch failed: HTTP 500 Internal Server Error"));
    await page.click("#tab-model");
    await frameSays(page, "Could not render 3D model");
    await page.click("#tab-details");
    await fake(page, () => window.__fake.succeed("get_part_step"));
    await page.click("#tab-model");
    await viewerShown(page);
    assert.equal((await callsOf(page, "get_part_step")).length, 2);
    await page.context().close();
  });

  test("the application page loads neither the viewer nor the reader at start-up; the first use of the viewer does", async () => {
    const { page, context } = await openPage(browser, {});
    const fetched = [];
    context.on("request", (r) => fetched.push(new URL(r.url()).pathname));
    await page.reload();
    await page.waitForLoadState("networkidle");
    assert.ok(fetched.some((f) => f.endsWith(".js")), "the start-up load was seen");
    assert.deepEqual(fetched.filter((f) => /stepViewer|\.wasm$/.test(f)), []);
    await context.close();

    const host = await open();
    const later = [];
    host.context.on("request", (r) => later.push(new URL(r.url()).pathname));
    await mountInto(host.page, "width: 100px; height: 100px", BOX);
    assert.equal(later.filter((f) => /\/assets\/stepViewer-[^/]*\.js$/.test(f)).length, 1);
    assert.equal(later.filter((f) => /\/assets\/occt-import-js-[^/]*\.wasm$/.test(f)).length, 1);
    await host.context.close();
  });

  test("the application page prepares the reader and the viewer once after its first results, and the 3D tab uses both", async () => {
    const parts = [91001, 91002];
    const setup = parts.map((lcsc, i) => `window.__fake.addPart("qm-catalog", ${lcsc}, { mfr: "QMPREP-${i}", has_model: true });
      window.__fake.steps[${lcsc}] = ${JSON.stringify(BOX)};`).join("\n") + `(${countContexts})();`;
    const { page, context, errors } = await openPage(browser, { setup: { content: setup } });
    const fetched = [];
    context.on("request", (r) => fetched.push(new URL(r.url()).pathname));
    await page.reload();
    await page.waitForLoadState("networkidle");
    const READER = /\/assets\/pageReader-[^/]*\.js$/, WASM = /\.wasm$/, VIEWER = /\/assets\/stepViewer-[^/]*\.js$/;
    const count = (re) => fetched.filter((f) => re.test(f)).length;
    const prepared = () => page.evaluate(() => performance.getEntriesByName("quillmar:step-reader-prepared").length);
    const idle = () => page.evaluate(() => new Promise((r) => requestIdleCallback(() => setTimeout(r, 500))));
    assert.ok(fetched.some((f) => f.endsWith(".js")), "the start-up load was seen");
    await idle();
    assert.deepEqual([count(READER), count(WASM), count(VIEWER)], [0, 0, 0], "nothing of the 3D view before results");

    await page.fill(".search-input", "QMPREP");
    await page.waitForSelector(".part-row");
    await page.waitForFunction(() => performance.getEntriesByName("quillmar:step-viewer-prepared").length > 0, null, SLOW);
    assert.deepEqual([count(READER), count(WASM), count(VIEWER)], [1, 1, 1], "the reader, then the viewer");
    assert.equal(await contexts(page), 1, "the viewer's preparation made the page's renderer");

    await page.fill(".search-input", "QMPREP-1");
    await page.waitForSelector(".part-row:has-text('QMPREP-1')");
    await page.waitForFunction(() => document.querySelectorAll(".part-row").length === 1);
    // Time for a second preparation to finish, were one started.
    const took = await page.evaluate(() => performance.getEntriesByName("quillmar:step-reader-prepared")[0].duration);
    await page.waitForTimeout(Math.max(2000, 2 * took));
    await idle();
    assert.equal(await prepared(), 1, "a later search prepares nothing");

    await page.click(`.part-row:has(.part-lcsc:text-is("C${parts[1]}"))`);
    await page.click('.tab-btn:text-is("3D")');
    await viewerShown(page);
    assert.deepEqual([count(READER), count(WASM), count(VIEWER)], [1, 1, 1], "the tab's viewer reads with the prepared reader");
    assert.deepEqual(await callsOf(page, "get_part_step"), [{ lcsc: parts[1], source: "jlc" }]);
    await page.click('.tab-btn:text-is("Details")');
    await page.click('.tab-btn:text-is("3D")');
    await viewerShown(page);
    assert.equal(await page.locator(".model-viewer canvas").count(), 1);
    assert.equal(await contexts(page), 1, "every view draws with the prepared renderer");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the viewer's preparation draws out of sight, at the 3D tab's size, into the canvas the first view shows", async () => {
    const lcsc = 91003;
    // Records the WebGL canvases made and, for every canvas put on the page,
    // its box, opacity and pointer events at that moment.
    const watchCanvases = () => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      window.__glCanvases = [];
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        if (String(type).startsWith("webgl") && !window.__glCanvases.includes(this)) window.__glCanvases.push(this);
        return getContext.call(this, type, ...rest);
      };
      window.__shown = [];
      new MutationObserver((records) => {
        for (const node of records.flatMap((r) => [...r.addedNodes])) {
          if (!(node instanceof HTMLCanvasElement)) continue;
          const box = node.getBoundingClientRect();
          const style = getComputedStyle(node);
          window.__shown.push({ inTab: !!node.closest(".model-viewer"), width: box.width, height: box.height,
            opacity: Number(style.opacity), pointer: style.pointerEvents });
        }
      }).observe(document, { childList: true, subtree: true });
    };
    const setup = `window.__fake.addPart("qm-catalog", ${lcsc}, { mfr: "QMSIZE-0", has_model: true });
      window.__fake.steps[${lcsc}] = ${JSON.stringify(BOX)};
      (${watchCanvases})();`;
    const { page, context, errors } = await openPage(browser, { setup: { content: setup } });
    await page.fill(".search-input", "QMSIZE");
    await page.waitForSelector(".part-row");
    await page.waitForFunction(() => performance.getEntriesByName("quillmar:step-viewer-prepared").length > 0, null, SLOW);
    const prepared = await page.evaluate(() => window.__glCanvases.map((c) => [c.width, c.height]));
    assert.equal(prepared.length, 1, "one WebGL canvas, the page renderer's");
    const shown = await page.evaluate(() => window.__shown);
    assert.equal(shown.length, 1, "the prepared canvas was put on the page once");
    assert.ok(shown[0].width <= 1 && shown[0].height <= 1, `shown at ${shown[0].width} by ${shown[0].height} CSS px`);
    assert.ok(shown[0].opacity <= 0.01 && shown[0].pointer === "none", JSON.stringify(shown[0]));

    await page.click(`.part-row:has(.part-lcsc:text-is("C${lcsc}"))`);
    await page.click('.tab-btn:text-is("3D")');
    await viewerShown(page);
    const view = await page.evaluate(() => {
      const canvas = document.querySelector(".model-viewer canvas");
      const area = document.querySelector(".model-viewer");
      return { same: canvas === window.__glCanvases[0], buffer: [canvas.width, canvas.height],
        area: [area.clientWidth, area.clientHeight].map((n) => Math.floor(n * devicePixelRatio)) };
    });
    assert.ok(view.same, "the first view shows the prepared canvas");
    assert.deepEqual(view.buffer, view.area, "the view draws at its area's size");
    assert.deepEqual(prepared[0], view.buffer, "the preparation made the buffer at that size");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a part of another source has no 3D tab; one without a model has it disabled", async () => {
    const { page } = await open("?lcsc=5&source=mouser&has_model=1");
    assert.equal(await page.locator("#tab-model").count(), 0);
    await page.evaluate(() => window.__modelTabHost.select({ lcsc: 6, has_model: false }));
    assert.equal(await page.locator("#tab-model").isDisabled(), true);
    await page.context().close();
  });
});
