import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BBox } from "../../../src/base/math/bbox.ts";
import { Camera2 } from "../../../src/base/math/camera2.ts";
import { Vec2 } from "../../../src/base/math/vec2.ts";
import {
  contentBBoxFor,
  frameBBoxFor,
  frameWithTextsFor,
  panBy,
  wheelZoomFactor,
  zoomAt,
} from "../../../src/v2/dialogs/ipc-wizard/preview-camera.ts";
import { createFootprintPreview, createSchematicPreview } from "../../../src/v2/dialogs/ipc-wizard/preview-view.ts";
import { hiddenViewLayers } from "../../../src/v2/dialogs/ipc-wizard/layer-filter.ts";
import { buildPartPreviewDoc } from "../../../src/v2/embed/part-preview-core.ts";
import { buildFootprintPreviewBoard } from "../../../src/v2/embed/preview-wrappers.ts";
import { symbolLib } from "../../support/preview-schematic.ts";
import { FakeCanvasElement, FakePath2D } from "../../support/fake-canvas.ts";

const camera = (zoom = 2) => new Camera2(new Vec2(400, 300), new Vec2(1, -2), zoom);

describe("preview camera", () => {
  it("frames an empty document by the fall-back box: zoom 30 on 400 by 300, centred on the origin", () => {
    const cam = camera();
    cam.bbox = frameBBoxFor(BBox.combine([]));
    expect(cam.zoom).toBe(30);
    expect(cam.center).toMatchObject({ x: 0, y: 0 });
  });

  it("frames content with a margin of 0.08 of its larger side", () => {
    expect(frameBBoxFor(new BBox(0, 0, 10, 4))).toMatchObject({ x: -0.8, y: -0.8, w: 11.6, h: 5.6 });
    // A line along an axis has no area: the fall-back box again.
    expect(frameBBoxFor(new BBox(0, 0, 10, 0))).toMatchObject({ x: -5, y: -5, w: 10, h: 10 });
  });

  const layer = (bbox: BBox, without: BBox = bbox) => ({ bbox, bbox_without_texts: without });
  it.each([
    {
      what: "the boxes without texts, when there are any",
      layers: [layer(new BBox(-20, -1, 40, 3), new BBox(-1, -1, 2, 1)), layer(new BBox(0, 0, 3, 2)), layer(new BBox(5, 5, 0, 0))],
      content: [-1, -1, 3, 2],
    },
    {
      what: "every box, when the layers drew nothing but texts",
      layers: [layer(new BBox(-20, -1, 40, 3), new BBox()), layer(new BBox(0, 0, 1, 4), new BBox())],
      content: [-20, -1, 20, 4],
    },
    {
      what: "no box without area: a line along an axis or an empty layer",
      layers: [layer(new BBox(0, 0, 10, 0)), layer(new BBox(1, 1, 1, 1), new BBox(0, 0, 0, 5)), layer(new BBox())],
      content: [1, 1, 2, 2],
    },
  ])("frames $what", ({ layers, content }) => {
    const box = contentBBoxFor(layers);
    expect([box.x, box.y, box.x2, box.y2]).toEqual(content);
  });

  const named = (without: BBox, ...texts: BBox[]) => ({
    bbox: BBox.combine([without, ...texts]),
    bbox_without_texts: without,
    text_bboxes: texts,
  });
  const PADS = new BBox(-1, -0.5, 2, 1);
  it.each([
    {
      what: "takes in a text beside the pads while they keep half the view",
      pads: PADS,
      layers: [named(PADS), named(new BBox(), new BBox(-1.5, -2, 3, 1))],
      content: [-1.5, -2, 1.5, 0.5],
    },
    {
      what: "leaves out a text that would shrink the pads below half, and still takes a nearer one",
      pads: PADS,
      layers: [
        named(PADS),
        named(new BBox(), new BBox(-20, 1, 40, 1)),
        named(new BBox(), new BBox(-1.5, -2, 3, 1)),
      ],
      content: [-1.5, -2, 1.5, 0.5],
    },
    {
      what: "takes in no text when the pads are under half the view already",
      pads: PADS,
      layers: [named(PADS), named(new BBox(-8, -6, 16, 12), new BBox(-8, -7.5, 16, 1))],
      content: [-8, -6, 8, 6],
    },
    {
      what: "measures the drawing without texts where there are no pads",
      pads: new BBox(),
      layers: [named(new BBox(-1, -1, 2, 2), new BBox(-1.2, -1.8, 2.4, 0.6))],
      content: [-1.2, -1.8, 1.2, 1],
    },
    {
      what: "by the texts alone when nothing else was drawn",
      pads: new BBox(),
      layers: [named(new BBox(), new BBox(-10, 0, 20, 1), new BBox(-2, 3, 4, 1))],
      content: [-10, 0, 10, 4],
    },
  ])("the frame with texts $what", ({ layers, pads, content }) => {
    const [x1, y1, x2, y2] = content;
    const expected = frameBBoxFor(BBox.from_corners(x1!, y1!, x2!, y2!));
    const frame = frameWithTextsFor(layers, new Vec2(400, 300), pads);
    expect([frame.x, frame.y, frame.w, frame.h]).toEqual([expected.x, expected.y, expected.w, expected.h]);
  });

  it("takes a text in exactly while the pads span half the view's smaller side", () => {
    // Pads 2 mm wide and a text 1 mm high that widens the content to w mm: on a 400 by 300 view the
    // frame's width 1.16·w sets the zoom, the pads are 2 · 400 / (1.16·w) pixels: 150 at w = 800 / (150 · 1.16).
    const at = (w: number) => {
      const layers = [named(PADS), named(new BBox(), new BBox(-w / 2, -0.5, w, 1))];
      return frameWithTextsFor(layers, new Vec2(400, 300), PADS).w;
    };
    const edge = 800 / (150 * 1.16);
    expect(at(edge * 0.999)).toBeCloseTo(1.16 * edge * 0.999, 9);
    expect(at(edge * 1.001)).toBeCloseTo(1.16 * 2, 9);
  });

  it("turns wheel deltas into factors: 3 lines zoom like 48 pixels, wheel up zooms in", () => {
    expect(wheelZoomFactor(3, 1)).toBeCloseTo(Math.exp(-0.072), 12);
    expect(wheelZoomFactor(48)).toBe(wheelZoomFactor(3, 1));
    expect(wheelZoomFactor(-100)).toBeGreaterThan(1);
    expect(wheelZoomFactor(0)).toBe(1);
  });

  it.each([
    ["in", -120, 200],
    ["out", 120, 0.05],
  ])("stops zooming %s at its limit whatever the number of wheel steps", (_dir, delta, limit) => {
    const cam = camera(2);
    for (let i = 0; i < 500; i++) zoomAt(cam, new Vec2(100, 80), wheelZoomFactor(delta), 2);
    expect(cam.zoom).toBeCloseTo(2 * limit, 9);
    const center = cam.center.copy();
    zoomAt(cam, new Vec2(10, 10), wheelZoomFactor(delta), 2);
    expect(cam.center).toEqual(center);
  });

  it("keeps the world point under the pointer in place while zooming", () => {
    const cam = camera(3);
    const pointer = new Vec2(321, 47);
    const before = cam.screen_to_world(pointer);
    zoomAt(cam, pointer, wheelZoomFactor(-240), 3);
    expect(cam.zoom).toBeGreaterThan(3);
    const after = cam.screen_to_world(pointer);
    expect(after.x).toBeCloseTo(before.x, 4);
    expect(after.y).toBeCloseTo(before.y, 4);
  });

  it("pans so the content follows the pointer exactly", () => {
    const cam = camera(4);
    const from = new Vec2(50, 60);
    const to = new Vec2(130, 20);
    const grabbed = cam.screen_to_world(from);
    panBy(cam, from, to);
    const now = cam.screen_to_world(to);
    expect(now.x).toBeCloseTo(grabbed.x, 4);
    expect(now.y).toBeCloseTo(grabbed.y, 4);
    expect(cam.zoom).toBe(4);
  });
});

const mod = (x: number) =>
  `(footprint "P" (version 20241229) (generator "t") (layer "F.Cu")
     (pad "1" smd rect (at ${x} 0) (size 2 1) (layers "F.Cu")))`;
const PAD_RED = "rgba(200, 52, 52, 1)";

describe("interactive preview view", () => {
  let element: FakeCanvasElement;
  beforeEach(() => {
    element = new FakeCanvasElement();
    vi.stubGlobal("Path2D", FakePath2D);
    vi.stubGlobal("window", { devicePixelRatio: 1 });
    vi.stubGlobal("document", { createElement: () => element });
  });
  afterEach(() => vi.unstubAllGlobals());

  const ctx = () => element.context;
  /** The transform of the last pad fill, and the pad paths' x centres in world units. */
  const lastPadFill = () => ctx().calls.filter((c) => c.op === "fill" && c.style === PAD_RED).at(-1);
  const padFills = () => ctx().calls.filter((c) => c.op === "fill" && c.style === PAD_RED);
  const padCentreX = () => {
    const ops = lastPadFill()!.path!.ops.filter((o) => o[0] === "moveTo" || o[0] === "lineTo");
    const xs = ops.map((o) => o[1] as number);
    return (Math.min(...xs) + Math.max(...xs)) / 2;
  };
  const resetCalls = () => (ctx().calls = []);

  it.each([
    [1.5, 401, 299, 602, 449],
    [2, 100, 50, 200, 100],
    [0, 100, 50, 100, 50],
    [1, 0.2, 0.2, 1, 1],
  ])("at device pixel ratio %s a %s by %s view has a %s by %s bitmap", (dpr, w, h, bw, bh) => {
    vi.stubGlobal("window", { devicePixelRatio: dpr });
    const view = createFootprintPreview(w, h);
    expect([view.canvas.width, view.canvas.height]).toEqual([bw, bh]);
    expect(element.style).toMatchObject({ width: `${w}px`, height: `${h}px`, touchAction: "none", cursor: "grab" });
    expect(element.classes.has("qm-fp-preview")).toBe(true);
  });

  it("frames the first document, and nothing is drawn before it is installed", async () => {
    const view = createFootprintPreview(400, 300);
    view.zoomToFit();
    view.setHiddenLayers([]);
    element.dispatch("wheel", { deltaY: -100, deltaMode: 0, clientX: 0, clientY: 0 });
    expect(ctx().calls).toEqual([]);

    await view.setDoc(buildFootprintPreviewBoard(mod(0)));
    const t = lastPadFill()!.transform!;
    // The pad's drawn box framed with its margin: the camera centre sits on the pad.
    expect([t.e, t.f]).toEqual([200, 150]);
    expect(t.a).toBeGreaterThan(50);
    expect(ctx().calls.some((c) => c.op.startsWith("fillRect") && c.style === "rgba(0, 16, 35, 1)")).toBe(true);
  });

  it("zooms with the wheel about the pointer, pans by dragging and re-fits on a double click", async () => {
    element.left = 30;
    element.top = 20;
    const view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(mod(0)));
    const fitted = { ...lastPadFill()!.transform! };
    expect(element.listeners.get("wheel")![0]!.options).toMatchObject({ passive: false });

    // Wheel up over screen point (100, 100): zoom in, that point stays.
    const screen = { x: 100, y: 100 };
    const world = (t: typeof fitted) => ({ x: (screen.x - t.e) / t.a, y: (screen.y - t.f) / t.d });
    expect(element.dispatch("wheel", { deltaY: -3, deltaMode: 1, clientX: 130, clientY: 120 })).toBe(true);
    const zoomed = { ...lastPadFill()!.transform! };
    expect(zoomed.a / fitted.a).toBeCloseTo(Math.exp(0.072), 5);
    expect(world(zoomed).x).toBeCloseTo(world(fitted).x, 4);
    expect(world(zoomed).y).toBeCloseTo(world(fitted).y, 4);

    // A right-button press does not drag; a primary one does, and the content follows.
    element.dispatch("pointerdown", { button: 2, pointerId: 1, clientX: 130, clientY: 120 });
    expect(element.style["cursor"]).toBe("grab");
    resetCalls();
    element.dispatch("pointermove", { pointerId: 1, clientX: 150, clientY: 120 });
    expect(padFills()).toEqual([]);
    expect(element.dispatch("pointerdown", { button: 0, pointerId: 7, clientX: 130, clientY: 120 })).toBe(true);
    expect([element.style["cursor"], element.captured.has(7)]).toEqual(["grabbing", true]);
    element.dispatch("pointermove", { pointerId: 7, clientX: 155, clientY: 110 });
    const panned = lastPadFill()!.transform!;
    expect(panned.e - zoomed.e).toBeCloseTo(25, 4);
    expect(panned.f - zoomed.f).toBeCloseTo(-10, 4);
    element.dispatch("pointerup", { pointerId: 7, clientX: 155, clientY: 110 });
    expect([element.style["cursor"], element.captured.has(7)]).toEqual(["grab", false]);
    resetCalls();
    element.dispatch("pointermove", { pointerId: 7, clientX: 190, clientY: 110 });
    expect(padFills()).toEqual([]);

    expect(element.dispatch("dblclick", {})).toBe(true);
    expect(lastPadFill()!.transform).toEqual(fitted);
  });

  it("skips hidden layers without changing the framing", async () => {
    const view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(mod(0)));
    const fitted = { ...lastPadFill()!.transform! };
    resetCalls();
    view.setHiddenLayers(hiddenViewLayers(["F.Cu"]));
    expect(padFills()).toEqual([]);
    expect(ctx().calls.some((c) => c.op.startsWith("fillRect"))).toBe(true);
    view.zoomToFit();
    view.setHiddenLayers([]);
    expect(lastPadFill()!.transform).toEqual(fitted);
  });

  it("keeps the user's pan and zoom for a later document; a double click frames the new one", async () => {
    const view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(mod(0)));
    element.dispatch("wheel", { deltaY: 200, deltaMode: 0, clientX: 10, clientY: 10 });
    const user = { ...lastPadFill()!.transform! };
    await view.setDoc(buildFootprintPreviewBoard(mod(10)));
    expect(padCentreX()).toBe(10);
    expect(lastPadFill()!.transform).toEqual(user);
    element.dispatch("dblclick", {});
    expect(lastPadFill()!.transform!.e).toBeCloseTo(200 - 10 * lastPadFill()!.transform!.a, 3);
  });

  it("zoomed in past the fitted view, leaves out the layers' paths wholly off the canvas", async () => {
    // A front pad at x = 0 and a back pad at x = 10, on layers of their own.
    const view = createFootprintPreview(400, 300);
    await view.setDoc(
      buildFootprintPreviewBoard(`(footprint "P" (version 20241229) (generator "t") (layer "F.Cu")
        (pad "1" smd rect (at 0 0) (size 2 1) (layers "F.Cu"))
        (pad "2" smd rect (at 10 0) (size 2 1) (layers "B.Cu")))`),
    );
    const fills = () => ctx().calls.filter((c) => c.op === "fill").map((c) => c.style);
    const BACK = "rgba(77, 127, 196, 1)";
    expect(fills()).toEqual([BACK, PAD_RED]);
    // Zoomed in about the front pad, at the left of the drawing: the back pad leaves the canvas.
    resetCalls();
    element.dispatch("wheel", { deltaY: -40, deltaMode: 1, clientX: 56, clientY: 150 });
    expect(fills()).toEqual([PAD_RED]);
    // Zoomed out again, below the fitted zoom, everything is replayed.
    resetCalls();
    element.dispatch("wheel", { deltaY: 80, deltaMode: 1, clientX: 56, clientY: 150 });
    expect(fills()).toEqual([BACK, PAD_RED]);
  });

  it("installs only the newest of two overlapping documents", async () => {
    const view = createFootprintPreview(400, 300);
    const first = view.setDoc(buildFootprintPreviewBoard(mod(0)));
    const second = view.setDoc(buildFootprintPreviewBoard(mod(10)));
    await Promise.all([first, second]);
    expect(padFills().length).toBeGreaterThan(0);
    // Only the second document was ever drawn.
    const xs = padFills().map((c) => c.path!.ops.find((o) => o[0] === "moveTo")![1] as number);
    expect(xs.every((x) => x > 5)).toBe(true);
  });

  it("installs nothing when a document arrives after the view was disposed", async () => {
    const view = createFootprintPreview(400, 300);
    const pending = view.setDoc(buildFootprintPreviewBoard(mod(0)));
    view.dispose();
    await pending;
    expect(ctx().calls).toEqual([]);
    view.zoomToFit();
    element.dispatch("dblclick", {});
    expect(ctx().calls).toEqual([]);
  });

  // A 0402 capacitor as KiCad's library draws it, with a long part number as its value on F.Fab.
  const SMALL_SMD = `(footprint "C_0402" (version 20241229) (generator "t") (layer "F.Cu")
    (property "Reference" "REF**" (at 0 -1.16 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
    (property "Value" "GRM155R71C104KA88D_100nF_16V_X7R_0402" (at 0 1.16 0) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))
    (fp_rect (start -0.91 -0.46) (end 0.91 0.46) (stroke (width 0.05) (type solid)) (fill no) (layer "F.CrtYd"))
    (pad "1" smd roundrect (at -0.48 0) (size 0.56 0.62) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))
    (pad "2" smd roundrect (at 0.48 0) (size 0.56 0.62) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25)))`;
  const TEXTS_ONLY = `(footprint "Logo" (version 20241229) (generator "t") (layer "F.Cu")
    (property "Reference" "REF**" (at 0 -2 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
    (fp_text user "QUILLMAR" (at 0 0 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15)))))`;
  const SILK = "rgba(242, 237, 161, 1)";
  /** The screen extent (CSS pixels) of the drawn paths in a style, strokes with their width: [x0, y0, x1, y1]. */
  const extent = (style: string) => {
    const box = [Infinity, Infinity, -Infinity, -Infinity];
    for (const c of ctx().calls.filter((c) => (c.op === "fill" || c.op === "stroke") && c.style === style)) {
      const t = c.transform!;
      const half = c.op === "stroke" ? (c.width! / 2) * t.a : 0;
      for (const [op, x, y] of c.path!.ops) {
        if (op !== "moveTo" && op !== "lineTo") continue;
        const [sx, sy] = [x! * t.a + t.e, y! * t.d + t.f];
        box.splice(0, 4, Math.min(box[0], sx - half), Math.min(box[1], sy - half), Math.max(box[2], sx + half), Math.max(box[3], sy + half));
      }
    }
    return box;
  };

  it("frames a footprint by its pads and outline, not by a long value text", async () => {
    const view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(SMALL_SMD));
    const t = lastPadFill()!.transform!;
    // The courtyard, 1.92 by 1.02 mm with its line width, grown by 0.08 of 1.92 on every side: 400 / 2.2272 pixels per mm.
    expect(t.a).toBeCloseTo(400 / 2.2272, 4);
    expect([t.e, t.f]).toEqual([200, 150]);
    const [x0, , x1] = extent(PAD_RED);
    expect(x1 - x0).toBeGreaterThan(0.8 * 300);
    // The value is still drawn, running past both edges.
    const [fx0, , fx1] = extent("rgba(175, 175, 175, 1)");
    expect([fx0 < 0, fx1 > 400]).toEqual([true, true]);
  });

  // A 0603 resistor as KiCad's library draws it: its reference fits beside the pads, its value does not.
  const R_0603 = `(footprint "R_0603_1608Metric" (version 20241229) (generator "t") (layer "F.Cu")
    (property "Reference" "REF**" (at 0 -1.43 0) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
    (property "Value" "R_0603_1608Metric" (at 0 1.43 0) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))
    (fp_rect (start -1.48 -0.73) (end 1.48 0.73) (stroke (width 0.05) (type solid)) (fill no) (layer "F.CrtYd"))
    (pad "1" smd roundrect (at -0.825 0) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))
    (pad "2" smd roundrect (at 0.825 0) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25)))`;

  it("takes a reference that fits into the frame, with the pads over half the view, and leaves a long value cut", async () => {
    const view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(R_0603));
    const [x0, y0, x1, y1] = extent(SILK);
    expect([x0 > 0, y0 > 0, x1 < 400, y1 < 300]).toEqual([true, true, true, true]);
    const [px0, , px1] = extent(PAD_RED);
    expect(px1 - px0).toBeGreaterThanOrEqual(0.5 * 300);
    const [fx0, , fx1] = extent("rgba(175, 175, 175, 1)");
    expect([fx0 < 0, fx1 > 400]).toEqual([true, true]);
  });

  it("frames a footprint of texts only by its texts", async () => {
    const view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(TEXTS_ONLY));
    const [x0, y0, x1, y1] = extent(SILK);
    expect([x0 > 0, y0 > 0, x1 < 400, y1 < 300]).toEqual([true, true, true, true]);
    expect(x1 - x0).toBeGreaterThan(0.8 * 400);
  });

  it("keeps the framing without texts when layers are hidden and after a double click", async () => {
    const view = createFootprintPreview(400, 300);
    await view.setDoc(buildFootprintPreviewBoard(SMALL_SMD));
    const fitted = { ...lastPadFill()!.transform! };
    view.setHiddenLayers(hiddenViewLayers(["F.SilkS", "F.Fab", "F.CrtYd", "F.Mask", "F.Paste"]));
    view.zoomToFit();
    expect(lastPadFill()!.transform).toEqual(fitted);
    element.dispatch("wheel", { deltaY: 300, deltaMode: 0, clientX: 10, clientY: 10 });
    expect(lastPadFill()!.transform).not.toEqual(fitted);
    element.dispatch("dblclick", {});
    expect(lastPadFill()!.transform).toEqual(fitted);
  });

  it("frames a symbol with its fields", async () => {
    const view = createSchematicPreview(400, 300);
    const doc = buildPartPreviewDoc(
      "sym",
      symbolLib(`(property "Reference" "U" (at 0 10 0) (effects (font (size 1.27 1.27))))
        (symbol "T_0_1" (rectangle (start -2 -2) (end 2 2) (stroke (width 0.254) (type default)) (fill (type background))))`),
    );
    if (doc.kind !== "sch") throw new Error("expected a schematic");
    await view.setDoc(doc.doc);
    const [x0, y0, x1, y1] = extent("rgba(0, 100, 100, 1)");
    expect([x0 > 0, y0 > 0, x1 < 400, y1 < 300]).toEqual([true, true, true, true]);
  });

  it("draws a symbol on the schematic background with its body fill", async () => {
    const view = createSchematicPreview(400, 300);
    const doc = buildPartPreviewDoc(
      "sym",
      symbolLib('(symbol "T_0_1" (rectangle (start -2 -2) (end 2 2) (stroke (width 0.254) (type default)) (fill (type background))))'),
    );
    if (doc.kind !== "sch") throw new Error("expected a schematic");
    await view.setDoc(doc.doc);
    const styles = ctx().calls.map((c) => `${c.op.split(" ")[0]} ${c.style}`);
    expect(styles).toContain("fillRect rgba(245, 244, 239, 1)");
    expect(styles).toContain("fill rgba(255, 255, 194, 1)");
  });
});
