// The 3D viewer and the 3D tab in Debian's headless chromium with SwiftShader
// WebGL: the built test host page (ui/dist/dev/model-tab.html) behind the real
// bridge script and the scripted fake back end. Pixels are read from
// screenshots, so they are what the page showed.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { WEBGL_ARGS, callsOf, fake, launch, openPage, until } from "../../../ui/test/page/harness.mjs";
import { box, stepText } from "../../../ui/test/unit/model3d/fixtures/step-text.mjs";

const BOX = readFileSync(new URL("../../../ui/test/unit/model3d/fixtures/box.step", import.meta.url), "utf8");
const BACKGROUND = [21, 23, 28];
const RED = [0.9, 0.1, 0.1], BLUE = [0.1, 0.3, 0.9];
/** A flat chip as ECAD models have it, Z up: 12 by 6 on the board, 1.5 high, its top red and its sides and bottom blue. */
const CHIP = stepText([box([20, 10, 0], [32, 16, 1.5], { top: RED, sides: BLUE, bottom: BLUE })], "chip");
/** A grid of 8 by 8 small boxes, 350 KB of STEP text: a model that takes a while to read. */
const GRID = stepText(Array.from({ length: 64 }, (_, i) => {
  const [x, y] = [(i % 8) * 2, Math.floor(i / 8) * 2];
  return box([x, y, 0], [x + 1.5, y + 1.5, 1], { top: RED });
}), "grid");

// Counts animation frames requested by anyone, before the page's scripts run.
const countFrames = () => {
  const request = window.requestAnimationFrame.bind(window);
  window.__frames = 0;
  window.requestAnimationFrame = (fn) => (window.__frames++, request(fn));
};

/** The RGB of every pixel of the element's box, from a screenshot, with the image's size. */
async function allPixels(page, selector) {
  const shot = await page.locator(selector).screenshot();
  return page.evaluate(async (png) => {
    const img = new Image();
    img.src = `data:image/png;base64,${png}`;
    await img.decode();
    const c = document.createElement("canvas");
    [c.width, c.height] = [img.width, img.height];
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    return { width: img.width, height: img.height, data: [...g.getImageData(0, 0, img.width, img.height).data] };
  }, shot.toString("base64"));
}

/** The RGB of page pixels (CSS px) in the element's box, from a screenshot. */
async function pixels(page, selector, points) {
  const { width, height, data } = await allPixels(page, selector);
  return points.map(([fx, fy]) => {
    const at = 4 * (Math.floor(fy * (height - 1)) * width + Math.floor(fx * (width - 1)));
    return data.slice(at, at + 3);
  });
}

/** Red, blue and other pixels off the background: their counts, mean rows and the box of everything drawn. */
function classify({ width, data }) {
  const seen = { red: { n: 0, y: 0 }, blue: { n: 0, y: 0 } };
  const drawn = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b] = data.slice(i, i + 3);
    if (Math.abs(r - BACKGROUND[0]) + Math.abs(g - BACKGROUND[1]) + Math.abs(b - BACKGROUND[2]) < 12) continue;
    const [x, y] = [(i / 4) % width, Math.floor(i / 4 / width)];
    Object.assign(drawn, { x0: Math.min(drawn.x0, x), y0: Math.min(drawn.y0, y), x1: Math.max(drawn.x1, x), y1: Math.max(drawn.y1, y) });
    const hue = r > g + 40 && r > b + 40 ? seen.red : b > r + 40 && b > g + 20 ? seen.blue : null;
    if (hue) (hue.n++, (hue.y += y));
  }
  for (const hue of Object.values(seen)) hue.y /= hue.n || 1;
  return { ...seen, drawn };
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

// Records the page's timer ticks, the reads posted to the reader's
// workers and their answers, and the workers ended.
const watchReader = () => {
  window.__ticks = [];
  window.__ticking = setInterval(() => window.__ticks.push(performance.now()), 10);
  window.__reads = [];
  window.__answers = [];
  window.__ended = 0;
  const Made = window.Worker;
  window.Worker = function (...args) {
    const worker = new Made(...args);
    worker.addEventListener("message", ({ data }) => data?.type === "read" && window.__answers.push(performance.now()));
    return worker;
  };
  window.Worker.prototype = Made.prototype;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message?.type === "read") window.__reads.push({ at: performance.now(), bytes: message.text.length });
    return post.call(this, message, ...rest);
  };
  const terminate = Worker.prototype.terminate;
  Worker.prototype.terminate = function () {
    window.__ended++;
    return terminate.call(this);
  };
};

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

  test("a Z-up model stands on the board plane, seen from above, in its face colours", async () => {
    const { page, errors } = await open();
    await mountInto(page, "width: 480px; height: 360px", CHIP);
    const { red, blue, drawn } = classify(await allPixels(page, "#probe canvas"));
    const [w, h] = [drawn.x1 - drawn.x0, drawn.y1 - drawn.y0];
    assert.ok(w > 1.5 * h, `the chip's 12 mm run across the picture: drawn ${w} by ${h} px`);
    assert.ok(red.n > 2000 && blue.n > 500, `both face colours are shown: ${red.n} red, ${blue.n} blue px`);
    assert.ok(red.n > blue.n, `the top face is turned towards the camera: ${red.n} red against ${blue.n} blue px`);
    assert.ok(red.y < blue.y, `the top lies above the sides: mean rows ${red.y.toFixed(0)} and ${blue.y.toFixed(0)}`);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test("a black body reads against the background", async () => {
    const { page } = await open();
    const black = [0.15, 0.15, 0.15];
    await mountInto(page, "width: 300px; height: 200px", stepText([box([0, 0, 0], [8, 8, 2], { top: black, sides: black, bottom: black })], "black"));
    const [corner, centre] = await pixels(page, "#probe canvas", [[0, 0], [0.5, 0.5]]);
    const light = ([r, g, b]) => 0.2126 * r + 0.7152 * g + 0.0722 * b;
    assert.deepEqual(corner, BACKGROUND);
    assert.ok(light(centre) >= light(BACKGROUND) + 25, `body ${centre} on background ${BACKGROUND}`);
    await page.context().close();
  });

  test("the page answers while a large model is read, and a new selection stops that read", async () => {
    const { page, errors } = await openPage(browser, {
      path: "/dev/model-tab.html?lcsc=2040&source=jlc&has_model=1",
      setup: `(${watchReader})(); window.__fake.steps = ${JSON.stringify({ 2040: GRID, 2041: BOX, 2042: GRID })};`,
    });
    await page.click("#tab-model");
    await viewerShown(page);
    // The timer's pauses from the read's start to its answer. On a machine
    // busy with other work the page's thread is itself put off now and then,
    // so: nearly every pause within 50 ms, and none of a read's length, as a
    // read on the page's thread would make.
    const { ticks, from, to } = await page.evaluate(() => ({ ticks: window.__ticks, from: window.__reads[0].at, to: window.__answers[0] }));
    const during = [from, ...ticks.filter((t) => t > from && t < to), to];
    const gaps = during.slice(1).map((t, i) => t - during[i]).sort((a, b) => a - b);
    const [p95, longest, took] = [gaps[Math.floor(0.95 * (gaps.length - 1))], gaps.at(-1), to - from];
    const says = `a read of ${took.toFixed(0)} ms: ${gaps.length} pauses, 95 % within ${p95.toFixed(0)} ms, the longest ${longest.toFixed(0)} ms`;
    assert.ok(took > 250, `the read took long enough to tell; ${says}`);
    assert.ok(p95 < 50 && longest < took / 4, says);
    assert.equal(await page.evaluate(() => window.__ended), 0, "a read that ends keeps its worker");

    // Another part while the large model of a third is being read.
    await page.evaluate(() => window.__modelTabHost.select({ lcsc: 2042 }));
    await page.click("#tab-model");
    await page.waitForFunction(() => window.__reads.length === 2);
    await page.waitForTimeout(100);
    await page.evaluate(() => window.__modelTabHost.select({ lcsc: 2041 }));
    assert.equal(await page.evaluate(() => window.__ended), 1, "the new selection ended the worker reading the last model");
    await page.click("#tab-model");
    await viewerShown(page);
    const reads = await page.evaluate(() => window.__reads.map((r) => r.bytes));
    assert.deepEqual(reads, [GRID.length, GRID.length, BOX.length]);
    assert.equal(await page.locator(".model-viewer canvas").count(), 1);
    const [centre] = await pixels(page, ".model-viewer canvas", [[0.5, 0.5]]);
    assert.notDeepEqual(centre, BACKGROUND, "the box is drawn");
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

  test("a model shown again is drawn from its kept meshes: the reader's worker is not asked again", async () => {
    const { page, errors } = await openPage(browser, {
      path: "/dev/model-tab.html?lcsc=2040&source=jlc&has_model=1",
      setup: `(${watchReader})(); window.__fake.steps = ${JSON.stringify({ 2040: CHIP, 2041: BOX })};`,
    });
    const reads = () => page.evaluate(() => window.__reads.map((r) => r.bytes));
    /** Opens the 3D tab of `lcsc` and answers the red pixels drawn (CHIP's top), once the view is on screen. */
    const show = async (lcsc) => {
      await page.evaluate((lcsc) => window.__modelTabHost.select({ lcsc }), lcsc);
      await page.click("#tab-model");
      await viewerShown(page);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const { red } = classify(await allPixels(page, ".model-viewer canvas"));
      await page.click("#tab-details");
      return red.n;
    };
    const firstRed = await show(2040);
    assert.ok(firstRed > 1000, `the chip is drawn: ${firstRed} red px`);
    assert.deepEqual(await reads(), [CHIP.length]);
    const again = await show(2040);
    assert.deepEqual(await reads(), [CHIP.length], "the second visit made no read");
    assert.ok(Math.abs(again - firstRed) < firstRed * 0.02, `the same picture: ${again} red px against ${firstRed}`);
    await show(2041);
    assert.ok((await show(2040)) > 1000, "the chip again, after another part");
    assert.deepEqual(await reads(), [CHIP.length, BOX.length]);
    assert.deepEqual(errors, []);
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
