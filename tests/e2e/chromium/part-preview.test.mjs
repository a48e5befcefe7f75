// The qm-part-preview element in Debian's headless chromium, on a page that
// loads only the built element script (ui/dist/quillmar-canvas.js): pixels
// of a footprint and a symbol, the layer panel, the text and kind rules, the
// resize rules, the zoom limit and a large footprint's picture at rest after
// motion; and the render tool of kicad-text.ts.
// One browser for the file.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchChromium } from "../lib/chromium.mjs";
import { elementScript, openPreviewPage, settled } from "../lib/preview-page.mjs";

// A 2 mm pad with its number on F.Cu inside a 4 mm silkscreen square, centred
// on the origin, so the picture's centre is the pad's centre.
const FOOTPRINT = `(footprint "Probe" (version 20241229) (generator "test") (layer "F.Cu")
  (fp_rect (start -2 -2) (end 2 2) (stroke (width 0.12) (type solid)) (fill no) (layer "F.SilkS"))
  (pad "1" smd rect (at 0 0) (size 2 2) (layers "F.Cu")))`;
const SYMBOL = `(kicad_symbol_lib (version 20241209) (generator "test")
  (symbol "Box" (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 7 0) (effects (font (size 1.27 1.27))))
    (property "Value" "Box" (at 0 -7 0) (effects (font (size 1.27 1.27))))
    (symbol "Box_0_1"
      (rectangle (start -5 5) (end 5 -5) (stroke (width 0.254) (type default)) (fill (type background))))))`;
const BOARD_BG = [0, 16, 35];
const COPPER = [200, 52, 52];

let browser;
let script;
before(async () => {
  script = await elementScript();
  browser = await launchChromium();
});
after(() => browser?.close());

const escapeHtml = (t) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;");

/** A page with one element in a host box of the given size; `text` goes in as its text content. */
async function show({ text = FOOTPRINT, kind, width = 400, height = 300, style = "" } = {}) {
  const attr = kind === undefined ? "" : ` kind="${kind}"`;
  const body = `<div id="host" style="width:${width}px;height:${height}px;${style}">` +
    `<qm-part-preview${attr} style="width:100%;height:100%">${escapeHtml(text)}</qm-part-preview></div>`;
  return openPreviewPage(browser, script, { body });
}

/** Reads canvas pixels given relative to the canvas centre (CSS pixels at DPR 1). */
const pixels = (page, offsets) =>
  page.evaluate((offsets) => {
    const canvas = document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas");
    const ctx = canvas.getContext("2d");
    const cx = Math.floor(canvas.width / 2);
    const cy = Math.floor(canvas.height / 2);
    return offsets.map(([dx, dy]) => Array.from(ctx.getImageData(cx + dx, cy + dy, 1, 1).data.slice(0, 3)));
  }, offsets);

const panel = (page) =>
  page.evaluate(() => {
    const root = document.querySelector("qm-part-preview").shadowRoot;
    return {
      heading: root.querySelector(".layers .group-h")?.textContent ?? null,
      rows: [...root.querySelectorAll(".qm-layer-row")].map((r) => r.dataset.layer),
      hint: root.querySelector(".hint").style.visibility,
    };
  });

/** Keeps the current canvas in the page, to compare object identity later. */
const markCanvas = (page) =>
  page.evaluate(() => { window.__canvas = document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas"); });
/** Runs `change` in the page and waits for the box's content to be replaced and the refresh to end. */
async function afterChange(page, change, arg) {
  await page.evaluate(() => { window.__shown = document.querySelector("qm-part-preview").shadowRoot.querySelector(".box").firstChild; });
  await page.evaluate(change, arg);
  await page.waitForFunction(() =>
    document.querySelector("qm-part-preview").shadowRoot.querySelector(".box").firstChild !== window.__shown);
  return settled(page);
}
const sameCanvas = (page) =>
  page.evaluate(() => document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas") === window.__canvas);

describe("qm-part-preview footprint", () => {
  test("board background, pad copper and number, and the F.Cu switch", async () => {
    const { page, context, errors } = await show();
    assert.equal(await settled(page), null);
    const probes = [[-100, -100], [30, 30], [-30, 25], [0, 0]];
    const before = await pixels(page, probes);
    assert.deepEqual(before.slice(0, 3), [BOARD_BG, COPPER, COPPER]);
    assert.notDeepEqual(before[3], COPPER, "the pad number is drawn over the pad's centre");
    assert.notDeepEqual(before[3], BOARD_BG);
    assert.deepEqual(await panel(page), { heading: "Layers", rows: ["F.Cu", "F.SilkS"], hint: "visible" });

    const row = page.locator('.qm-layer-row[data-layer="F.Cu"]');
    assert.equal(await row.getAttribute("aria-checked"), "true");
    assert.equal(await row.getAttribute("role"), "switch");
    assert.equal(await row.locator(".qm-layer-name").innerText(), "F.Cu");
    const openEye = await row.locator(".qm-layer-eyeglyph").innerHTML();
    await markCanvas(page);
    await row.click();
    assert.deepEqual(await pixels(page, probes), [BOARD_BG, BOARD_BG, BOARD_BG, BOARD_BG], "pad copper and number hidden");
    assert.equal(await row.getAttribute("aria-checked"), "false");
    assert.match(await row.getAttribute("class"), /\boff\b/);
    const closedEye = await row.locator(".qm-layer-eyeglyph").innerHTML();
    assert.notEqual(closedEye, openEye);
    assert.match(closedEye, /^<svg/);
    assert.ok(await sameCanvas(page), "the canvas stays the same object");

    await row.click();
    assert.deepEqual((await pixels(page, probes)).slice(0, 3), [BOARD_BG, COPPER, COPPER]);
    assert.equal(await row.getAttribute("aria-checked"), "true");
    assert.equal(await row.locator(".qm-layer-eyeglyph").innerHTML(), openEye);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("blank text, a reader error, kind SYM, and the text property over the text content", async () => {
    const { page, context, errors } = await show({ text: "  \n\t \n" });
    assert.equal(await settled(page), "No preview data");
    assert.deepEqual(await panel(page), { heading: null, rows: [], hint: "hidden" });

    // An upper-case kind is no symbol: the footprint text gives a board with rows.
    assert.equal(await afterChange(page, (t) => {
      const el = document.querySelector("qm-part-preview");
      el.setAttribute("kind", "SYM");
      el.textContent = t;
    }, FOOTPRINT), null);
    assert.equal(await page.evaluate(() => document.querySelector("qm-part-preview").kind), "fp");
    assert.deepEqual((await panel(page)).rows, ["F.Cu", "F.SilkS"]);

    // Input text in a message is text, never markup.
    await afterChange(page, () => { document.querySelector("qm-part-preview").text = '(footprint "<b>x</b>" (layer F.Cu)'; });
    const msg = await page.evaluate(() => {
      const m = document.querySelector("qm-part-preview").shadowRoot.querySelector(".msg");
      return { text: m.textContent, elements: m.children.length };
    });
    assert.match(msg.text, /^Error: /);
    assert.equal(msg.elements, 0);

    assert.equal(await afterChange(page, (t) => { document.querySelector("qm-part-preview").text = t; }, FOOTPRINT), null);
    await markCanvas(page);
    await page.evaluate(() => { document.querySelector("qm-part-preview").textContent = ""; });
    await page.waitForTimeout(150);
    assert.equal(await settled(page), null, "the text content is ignored once text is set");
    assert.ok(await sameCanvas(page));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a 1-pixel growth keeps the canvas, 2 pixels rebuild it at the new size", async () => {
    const { page, context } = await show();
    assert.equal(await settled(page), null);
    const canvasWidth = () =>
      page.evaluate(() => document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas").width);
    const first = await canvasWidth();
    await markCanvas(page);
    await page.evaluate(() => { document.getElementById("host").style.width = "401px"; });
    await page.waitForTimeout(200);
    assert.ok(await sameCanvas(page), "1 pixel keeps the canvas");
    assert.equal(await canvasWidth(), first);
    await page.evaluate(() => { document.getElementById("host").style.width = "402px"; });
    await page.waitForFunction(() =>
      document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas") !== window.__canvas);
    assert.equal(await settled(page), null);
    assert.equal(await canvasWidth(), first + 2);
    await context.close();
  });

  test("inner copper layers are listed between F.Cu and B.Cu, each with its colour's swatch", async () => {
    const drawing = (layer, x) =>
      `(fp_rect (start ${x} -1) (end ${x + 1} 1) (stroke (width 0.1) (type solid)) (fill yes) (layer "${layer}"))`;
    const text = `(footprint "Inner" (version 20241229) (generator "test") (layer "F.Cu")
      ${drawing("F.SilkS", -4)} ${drawing("In30.Cu", 0)} ${drawing("In2.Cu", 2)}
      (pad "1" smd rect (at -2 0) (size 1 1) (layers "F.Cu")) (pad "2" smd rect (at 4 0) (size 1 1) (layers "B.Cu")))`;
    const { page, context } = await show({ text });
    assert.equal(await settled(page), null);
    const rows = await page.evaluate(() =>
      [...document.querySelector("qm-part-preview").shadowRoot.querySelectorAll(".qm-layer-row")].map((r) => [
        r.dataset.layer,
        getComputedStyle(r.querySelector(".qm-layer-swatch")).backgroundColor,
      ]));
    assert.deepEqual(rows, [
      ["F.Cu", "rgb(200, 52, 52)"],
      ["In2.Cu", "rgb(206, 125, 44)"],
      ["In30.Cu", "rgb(242, 237, 161)"],
      ["B.Cu", "rgb(77, 127, 196)"],
      ["F.SilkS", "rgb(242, 237, 161)"],
    ]);
    await context.close();
  });

  test("a box laid out late draws once it has a size", async () => {
    const { page, context } = await show({ style: "display:none" });
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() =>
      document.querySelector("qm-part-preview").shadowRoot.querySelector(".box").childElementCount), 0);
    await page.evaluate(() => { document.getElementById("host").style.display = "block"; });
    assert.equal(await settled(page), null);
    assert.deepEqual((await pixels(page, [[30, 30]]))[0], COPPER);
    await context.close();
  });

  test("wheel zoom stops at its limit", async () => {
    const { page, context } = await show();
    assert.equal(await settled(page), null);
    const picture = () =>
      page.evaluate(() => document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas").toDataURL());
    const box = await page.locator("qm-part-preview canvas").boundingBox();
    await page.mouse.move(box.x + box.width / 2 + 20, box.y + box.height / 2 + 10);
    const framed = await picture();
    await page.mouse.wheel(0, -100);
    await page.waitForTimeout(50);
    assert.notEqual(await picture(), framed, "one wheel step zooms");
    for (let i = 0; i < 100; i++) await page.mouse.wheel(0, -1000);
    await page.waitForTimeout(50);
    const atLimit = await picture();
    for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -1000);
    await page.waitForTimeout(50);
    assert.equal(await picture(), atLimit, "no further zoom past the limit");
    await context.close();
  });
});

// A 0402 capacitor's pads and courtyard, with the long part number of a real part as its value on
// F.Fab and the reference on F.SilkS (beside pads this small neither fits); a 0603 resistor; and a
// footprint of nothing but silkscreen texts.
const SMALL_SMD = `(footprint "C_0402" (version 20241229) (generator "test") (layer "F.Cu")
  (property "Reference" "REF**" (at 0 -1.16 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
  (property "Value" "GRM155R71C104KA88D_100nF_16V_X7R_0402" (at 0 1.16 0) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))
  (fp_rect (start -0.91 -0.46) (end 0.91 0.46) (stroke (width 0.05) (type solid)) (fill no) (layer "F.CrtYd"))
  (pad "1" smd roundrect (at -0.48 0) (size 0.56 0.62) (layers "F.Cu") (roundrect_rratio 0.25))
  (pad "2" smd roundrect (at 0.48 0) (size 0.56 0.62) (layers "F.Cu") (roundrect_rratio 0.25)))`;
// A 0603 resistor as KiCad's library draws it: "REF**" beside the pads fits, its value does not.
const R_0603 = `(footprint "R_0603_1608Metric" (version 20241229) (generator "test") (layer "F.Cu")
  (property "Reference" "REF**" (at 0 -1.43 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
  (property "Value" "R_0603_1608Metric" (at 0 1.43 0) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))
  (fp_rect (start -1.48 -0.73) (end 1.48 0.73) (stroke (width 0.05) (type solid)) (fill no) (layer "F.CrtYd"))
  (pad "1" smd roundrect (at -0.825 0) (size 0.8 0.95) (layers "F.Cu") (roundrect_rratio 0.25))
  (pad "2" smd roundrect (at 0.825 0) (size 0.8 0.95) (layers "F.Cu") (roundrect_rratio 0.25)))`;
const TEXTS_ONLY = `(footprint "Logo" (version 20241229) (generator "test") (layer "F.Cu")
  (property "Reference" "REF**" (at 0 -2 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
  (fp_text user "QUILLMAR" (at 0 0 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15)))))`;
const FAB = [175, 175, 175];
const SILK = [242, 237, 161];

/** The canvas size and the box of its pixels of exactly one colour (null when there are none). */
const colourBox = (page, rgb) =>
  page.evaluate((rgb) => {
    const canvas = document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas");
    const { width, height } = canvas;
    const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
    let box = null;
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        if (data[i] !== rgb[0] || data[i + 1] !== rgb[1] || data[i + 2] !== rgb[2]) continue;
        box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
      }
    return { width, height, box };
  }, rgb);
const picture = (page) =>
  page.evaluate(() => document.querySelector("qm-part-preview").shadowRoot.querySelector("canvas").toDataURL());

describe("qm-part-preview framing", () => {
  test("a small SMD part fills the view with its pads, not its long value, whatever layers are hidden", async () => {
    const { page, context, errors } = await show({ text: SMALL_SMD });
    assert.equal(await settled(page), null);
    const { width, height, box } = await colourBox(page, COPPER);
    const smaller = Math.min(width, height);
    assert.ok(box[2] - box[0] > 0.6 * smaller, `pads ${box[2] - box[0]} pixels wide in a ${width} by ${height} view`);
    // The value is still drawn, and runs past both sides.
    const fab = (await colourBox(page, FAB)).box;
    assert.deepEqual([fab[0], fab[2]], [0, width - 1]);
    const shown = await picture(page);

    for (const layer of ["F.Fab", "F.SilkS", "F.CrtYd"]) await page.locator(`.qm-layer-row[data-layer="${layer}"]`).click();
    assert.deepEqual((await colourBox(page, COPPER)).box, box, "hiding the other layers keeps the framing");
    assert.equal((await colourBox(page, FAB)).box, null);
    const hidden = await picture(page);
    const canvas = await page.locator("qm-part-preview canvas").boundingBox();
    await page.mouse.move(canvas.x + 30, canvas.y + 30);
    await page.mouse.wheel(0, 300);
    await page.waitForTimeout(50);
    assert.notEqual(await picture(page), hidden);
    await page.mouse.dblclick(canvas.x + 30, canvas.y + 30);
    assert.equal(await picture(page), hidden, "a double click frames the same way");
    for (const layer of ["F.Fab", "F.SilkS", "F.CrtYd"]) await page.locator(`.qm-layer-row[data-layer="${layer}"]`).click();
    assert.equal(await picture(page), shown);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a reference that fits is taken into the frame while the pads keep half the view; a long value stays cut", async () => {
    const { page, context, errors } = await show({ text: R_0603 });
    assert.equal(await settled(page), null);
    const { width, height, box } = await colourBox(page, COPPER);
    const smaller = Math.min(width, height);
    // The box of pixels of exactly the copper colour leaves out the blended pixel at each edge.
    assert.ok(box[2] - box[0] + 2 >= 0.5 * smaller, `pads ${box[2] - box[0]} pixels wide in a ${width} by ${height} view`);
    const silk = (await colourBox(page, SILK)).box;
    assert.ok(silk[0] > 0 && silk[1] > 0 && silk[2] < width - 1 && silk[3] < height - 1, `REF** at ${silk} inside ${width} by ${height}`);
    const fab = (await colourBox(page, FAB)).box;
    assert.deepEqual([fab[0], fab[2]], [0, width - 1]);
    // Hiding the reference's layer keeps the frame.
    await page.locator('.qm-layer-row[data-layer="F.SilkS"]').click();
    assert.deepEqual((await colourBox(page, COPPER)).box, box);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a footprint of texts only is framed by its texts", async () => {
    const { page, context } = await show({ text: TEXTS_ONLY });
    assert.equal(await settled(page), null);
    const { width, height, box } = await colourBox(page, SILK);
    assert.ok(box[0] > 0 && box[1] > 0 && box[2] < width - 1 && box[3] < height - 1, `texts at ${box} inside ${width} by ${height}`);
    assert.ok(box[2] - box[0] > 0.8 * width, `texts ${box[2] - box[0]} pixels wide in ${width}`);
    await context.close();
  });
});

// 2,500 round pads on F.Cu and F.Mask: enough shapes that a drag or a wheel step moves the last picture.
const LARGE_GRID = `(footprint "Grid" (version 20241229) (generator "test") (layer "F.Cu") ${
  Array.from({ length: 2500 }, (_, i) =>
    `(pad "${i + 1}" smd circle (at ${i % 50} ${Math.floor(i / 50)}) (size 0.5 0.5) (layers "F.Cu" "F.Mask"))`).join(" ")})`;

/** A short fingerprint of a picture's data URL, for comparisons that print well. */
const digest = (url) => createHash("sha256").update(url).digest("hex");

describe("qm-part-preview motion", () => {
  test("a large footprint wheel-zoomed and dragged comes to rest as a full redraw draws it", async () => {
    const { page, context, errors } = await show({ text: LARGE_GRID });
    assert.equal(await settled(page), null);
    const canvas = await page.locator("qm-part-preview canvas").boundingBox();
    const mask = page.locator('.qm-layer-row[data-layer="F.Mask"]');
    /** The picture a full redraw gives at the current camera: F.Mask switched off and on again. */
    const redrawn = async () => {
      await mask.click();
      await mask.click();
      return digest(await picture(page));
    };
    await page.mouse.move(canvas.x + 100, canvas.y + 80);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
    await page.waitForTimeout(300);
    const zoomed = digest(await picture(page));
    assert.equal(zoomed, await redrawn(), "at rest after the wheel steps");

    await page.mouse.move(canvas.x + 100, canvas.y + 80);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(canvas.x + 100 + 7 * i, canvas.y + 80 - 3 * i);
    await page.mouse.up();
    const dragged = digest(await picture(page));
    assert.notEqual(dragged, zoomed);
    assert.equal(dragged, await redrawn(), "once the drag ended");
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("qm-part-preview symbol", () => {
  test("schematic background and body fill, no layer panel", async () => {
    const { page, context, errors } = await show({ text: SYMBOL, kind: "sym" });
    assert.equal(await settled(page), null);
    assert.deepEqual(await pixels(page, [[0, 0], [-110, -120]]), [[255, 255, 194], [245, 244, 239]]);
    assert.deepEqual(await panel(page), { heading: null, rows: [], hint: "visible" });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("kicad-text.ts render", () => {
  const ROOT = join(import.meta.dirname, "..", "..", "..");
  const run = (args) =>
    new Promise((resolve) => {
      const child = spawn("npx", ["tsx", "tools/kicad-text.ts", "render", ...args], { cwd: ROOT });
      let stderr = "";
      child.stderr.on("data", (d) => (stderr += d));
      child.on("close", (status) => resolve({ status, stderr }));
    });

  test("writes the element's canvas with the named layers hidden; a reader error exits 1", async () => {
    const dir = mkdtempSync(join(tmpdir(), "qm-render-"));
    writeFileSync(join(dir, "probe.kicad_mod"), FOOTPRINT);
    writeFileSync(join(dir, "bad.kicad_mod"), "(symbol x)");
    const [shown, bad] = await Promise.all([
      run(["fp", join(dir, "probe.kicad_mod"), join(dir, "out.png"), "--size", "500x400", "--hide", "F.Cu,No.Such"]),
      run(["fp", join(dir, "bad.kicad_mod"), join(dir, "bad.png")]),
    ]);
    assert.deepEqual(shown, { status: 0, stderr: "" });
    assert.equal(bad.status, 1);
    assert.match(bad.stderr, /^Error: .*footprint/);
    assert.ok(!existsSync(join(dir, "bad.png")));

    const page = await browser.newPage();
    const got = await page.evaluate(async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const canvas = new OffscreenCanvas(img.width, img.height);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(img, 0, 0);
      const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
      const cx = Math.floor(img.width / 2);
      const cy = Math.floor(img.height / 2);
      return { width: img.width, centre: at(cx, cy), pad: at(cx + 20, cy + 20) };
    }, `data:image/png;base64,${readFileSync(join(dir, "out.png")).toString("base64")}`);
    await page.close();
    // The canvas is the element less the 150-pixel layer column, the 14-pixel gap and the box's border.
    assert.deepEqual(got, { width: 500 - 150 - 14 - 2, centre: BOARD_BG, pad: BOARD_BG });
  });
});
