// Shape preparation, measured boxes and the order errors of the renderer,
// and the Canvas 2D back end's recording and replay against a fake context.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { Color } from "../../src/base/color.ts";
import { Angle } from "../../src/base/math/angle.ts";
import { BBox } from "../../src/base/math/bbox.ts";
import { Matrix3 } from "../../src/base/math/matrix3.ts";
import { Vec2 } from "../../src/base/math/vec2.ts";
import { Canvas2DRenderer, type Canvas2dRenderLayer } from "../../src/graphics/canvas2d.ts";
import { Circle, Polyline } from "../../src/graphics/shapes.ts";
import { FakeContext2D, FakePath2D, fakeCanvas } from "../support/fake-canvas.ts";
import { RecordingRenderer } from "../support/recording-renderer.ts";

const box = (b: { x: number; y: number; x2: number; y2: number }) => [b.x, b.y, b.x2, b.y2];

describe("shape preparation", () => {
  test("a transparent black line takes the state's stroke colour, black by default", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    gfx.line([new Vec2(0, 0), new Vec2(1, 0)], 0.1, Color.transparent_black);
    expect(gfx.shapes[0]).toMatchObject({ color: "rgba(0, 0, 0, 1)", transparent: false, width: 0.1 });
  });

  test("a circle with no colour and no state fill draws nothing but is measured", () => {
    const gfx = new RecordingRenderer();
    gfx.state.fill = Color.transparent_black;
    gfx.start_layer("L");
    gfx.start_bbox();
    gfx.circle(new Vec2(0, 0), 1, Color.transparent_black);
    expect(gfx.shapes[0].transparent).toBe(true);
    expect(box(gfx.end_bbox("item"))).toEqual([-1, -1, 1, 1]);
  });

  test("a circle under a translation is mapped and measured by its radius", () => {
    const gfx = new RecordingRenderer();
    gfx.state.matrix = Matrix3.translation(10, 0);
    gfx.start_layer("L");
    gfx.start_bbox();
    gfx.circle(new Circle(new Vec2(1, 1), 2, Color.white));
    expect(gfx.shapes[0].points).toEqual([{ x: 11, y: 1 }]);
    expect(gfx.shapes[0].radius).toBe(2);
    const measured = gfx.end_bbox("c");
    expect(box(measured)).toEqual([9, -1, 13, 3]);
    expect(measured.context).toBe("c");
  });

  test("a line's box grows by its full width on every side", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    gfx.start_bbox();
    gfx.line(new Polyline([new Vec2(0, 0), new Vec2(4, 0)], 0.2, Color.white));
    const [x, y, x2, y2] = box(gfx.end_bbox(null));
    expect([x, y, x2, y2].map((v) => +v.toFixed(9))).toEqual([-0.2, -0.2, 4.2, 0.2]);
  });

  test("an arc is drawn as a line through its polyline with the state's width", () => {
    const gfx = new RecordingRenderer();
    gfx.state.stroke_width = 0.3;
    gfx.state.stroke = Color.white;
    gfx.start_layer("L");
    gfx.arc(new Vec2(0, 0), 1, new Angle(0), new Angle(Math.PI));
    const [arc] = gfx.shapes;
    expect(arc).toMatchObject({ kind: "line", width: 0.3, color: "rgba(255, 255, 255, 1)" });
    expect(arc.points).toHaveLength(33);
    expect(arc.points[32].x).toBeCloseTo(-1, 12);
  });

  test("the state stack composes an item's matrix inside its parent's and pops back", () => {
    const gfx = new RecordingRenderer();
    gfx.state.push();
    gfx.state.matrix = Matrix3.translation(5, 0);
    gfx.state.multiply(Matrix3.rotation(Angle.deg_to_rad(90)));
    gfx.start_layer("L");
    gfx.polygon([new Vec2(1, 0)], Color.white);
    gfx.state.pop();
    gfx.polygon([new Vec2(1, 0)], Color.white);
    expect(gfx.shapes.map((s) => s.points[0])).toEqual([{ x: 5, y: -1 }, { x: 1, y: 0 }]);
  });

  test("the order errors", () => {
    const gfx = new RecordingRenderer();
    expect(() => gfx.end_bbox(null)).toThrow("No current bbox");
    expect(() => gfx.end_layer()).toThrow("No active layer");
  });

  test("a box of an item that drew nothing, and boxes with non-finite fields, stay out of the union", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    gfx.start_bbox();
    expect(gfx.end_bbox(null).valid).toBe(false);
    gfx.start_bbox();
    gfx.add_bbox(new BBox(0, 0, Infinity, 1));
    gfx.add_bbox(new BBox(NaN, 0, 1, 1));
    gfx.line([new Vec2(1, 1), new Vec2(2, 2)], 0, Color.white);
    expect(box(gfx.end_bbox(null))).toEqual([1, 1, 2, 2]);
  });

  test("texts widen the measured box but not the box without texts, also when nested or when they throw", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    expect(() => gfx.bbox_without_texts).toThrow("No current bbox");
    gfx.start_bbox();
    gfx.line([new Vec2(0, 0), new Vec2(2, 1)], 0, Color.white);
    gfx.draw_texts(() => {
      gfx.line([new Vec2(-5, 0), new Vec2(0, 0)], 0, Color.white);
      gfx.draw_texts(() => gfx.circle(new Vec2(0, 10), 1, Color.white));
    });
    expect(() => gfx.draw_texts(() => { throw new Error("glyph"); })).toThrow("glyph");
    gfx.line([new Vec2(0, -1), new Vec2(1, -1)], 0, Color.white);
    expect(box(gfx.bbox_without_texts)).toEqual([0, -1, 2, 1]);
    expect(box(gfx.end_bbox(null))).toEqual([-5, -1, 2, 11]);
    expect(() => gfx.bbox_without_texts).toThrow("No current bbox");
  });

  test("keeps one box per text, nested calls inside the text they belong to, fresh for each measured box", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    expect(() => gfx.text_bboxes).toThrow("No current bbox");
    gfx.start_bbox();
    gfx.draw_texts(() => gfx.line([new Vec2(0, 0), new Vec2(2, 1)], 0, Color.white));
    gfx.line([new Vec2(-9, -9), new Vec2(9, 9)], 0, Color.white);
    gfx.draw_texts(() => {
      gfx.line([new Vec2(-5, 0), new Vec2(0, 0.5)], 0, Color.white);
      gfx.draw_texts(() => gfx.circle(new Vec2(0, 10), 1, Color.white));
    });
    // A text that draws nothing has no box.
    gfx.draw_texts(() => {});
    expect(gfx.text_bboxes.map(box)).toEqual([[0, 0, 2, 1], [-5, 0, 1, 11]]);
    gfx.end_bbox(null);
    gfx.start_bbox();
    expect(gfx.text_bboxes).toEqual([]);
  });
});

describe("Canvas 2D back end", () => {
  let ctx: FakeContext2D;
  beforeEach(() => {
    vi.stubGlobal("Path2D", FakePath2D);
    vi.stubGlobal("window", { devicePixelRatio: 2 });
    ctx = new FakeContext2D();
  });
  afterEach(() => vi.unstubAllGlobals());

  async function renderer(): Promise<Canvas2DRenderer> {
    const gfx = new Canvas2DRenderer(fakeCanvas(100, 50, ctx) as unknown as HTMLCanvasElement);
    await gfx.setup();
    return gfx;
  }

  test("setup sizes the bitmap by the device pixel ratio; a refused context fails", async () => {
    const gfx = await renderer();
    expect([gfx.canvas.width, gfx.canvas.height]).toEqual([200, 100]);
    const refused = new Canvas2DRenderer(fakeCanvas(10, 10, null) as unknown as HTMLCanvasElement);
    await expect(refused.setup()).rejects.toThrow("Unable to create Canvas2d context");
  });

  test("records one command per visible shape with its CSS colour, nothing for transparent black", async () => {
    const gfx = await renderer();
    gfx.state.fill = Color.transparent_black;
    gfx.start_layer("L");
    gfx.circle(new Vec2(1, 2), 3, Color.from_css("rgb(200, 52, 52)"));
    gfx.circle(new Vec2(1, 2), 3, Color.transparent_black);
    gfx.line([new Vec2(0, 0), new Vec2(1, 0), new Vec2(1, 1)], 0.5, Color.white);
    gfx.polygon([new Vec2(0, 0), new Vec2(1, 0), new Vec2(1, 1)], Color.white);
    const layer = gfx.end_layer();
    expect(layer.commands.map((c) => [c.fill, c.stroke, c.stroke_width])).toEqual([
      ["rgba(200, 52, 52, 1)", undefined, 0],
      [undefined, "rgba(255, 255, 255, 1)", 0.5],
      ["rgba(255, 255, 255, 1)", undefined, 0],
    ]);
    const paths = layer.commands.map((c) => (c.path as unknown as FakePath2D).ops);
    expect(paths[0]).toEqual([["arc", 1, 2, 3, 0, Math.PI * 2]]);
    expect(paths[1]).toEqual([["moveTo", 0, 0], ["lineTo", 1, 0], ["lineTo", 1, 1]]);
    expect(paths[2].at(-1)).toEqual(["closePath"]);
  });

  test("replay composes the camera into the device scaling and never strokes a zero width", async () => {
    const gfx = await renderer();
    gfx.start_layer("L");
    gfx.line([new Vec2(0, 0), new Vec2(1, 0)], 0.5, Color.white);
    gfx.line([new Vec2(0, 0), new Vec2(1, 0)], 0, Color.white);
    const layer = gfx.end_layer();
    gfx.clear_canvas();
    expect(ctx.calls[0]).toEqual({ op: "fillRect 0 0 200 100", style: "rgba(0, 0, 0, 1)" });
    expect([ctx.lineCap, ctx.lineJoin]).toEqual(["round", "round"]);
    // A camera that maps (x, y) to 10·(x, y) + (100, 50) in CSS pixels.
    layer.render(Matrix3.translation(100, 50).scale_self(10, 10), 0, 0.5);
    const strokes = ctx.calls.filter((c) => c.op === "stroke");
    expect(strokes).toHaveLength(1);
    expect(strokes[0].width).toBe(0.5);
    expect(strokes[0].transform).toEqual({ a: 20, b: 0, c: 0, d: 20, e: 200, f: 100 });
    expect([ctx.globalAlpha, ctx.globalCompositeOperation]).toEqual([1, "source-over"]);
    expect(ctx.transform).toEqual({ a: 2, b: 0, c: 0, d: 2, e: 0, f: 0 });
  });

  test("a disposed renderer cannot replay and its layers are emptied", async () => {
    const gfx = await renderer();
    gfx.start_layer("L");
    gfx.circle(new Vec2(0, 0), 1, Color.white);
    const layer: Canvas2dRenderLayer = gfx.end_layer();
    gfx.dispose();
    expect(layer.commands).toEqual([]);
    expect([...gfx.layers]).toEqual([layer]);
    expect(() => layer.render(Matrix3.identity(), 0)).toThrow("No CanvasRenderingContext2D!");
  });

  test("setting the background colour sets the canvas's CSS background", async () => {
    const gfx = await renderer();
    gfx.background_color = Color.from_css("rgb(0, 16, 35)");
    expect((gfx.canvas.style as unknown as Record<string, string>).backgroundColor).toBe("rgba(0, 16, 35, 1)");
  });
});
