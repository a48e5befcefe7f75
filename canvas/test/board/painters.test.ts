// The board painters on small footprints: pad layers and shapes, drills,
// custom pads, a rotated footprint, graphics with dashes and fills, texts
// and properties, zones, and items on layers the board does not declare.
import { afterEach, describe, expect, test, vi } from "vitest";
import { Color } from "../../src/base/color.ts";
import { Vec2 } from "../../src/base/math/vec2.ts";
import { Stroke, StrokeParams } from "../../src/kicad/common.ts";
import { StrokePainter } from "../../src/viewers/base/painter.ts";
import type { RecordedShape } from "../support/recording-renderer.ts";
import { paintBoard, previewBoard } from "../support/preview-board.ts";

const fp = (body: string, at = "(at 0 0)") => `(footprint "T" (layer "F.Cu") ${at} ${body})`;
const paint = (body: string, at?: string) => paintBoard(previewBoard(fp(body, at)));
const round = (v: number) => +v.toFixed(6);
const pts = (s: RecordedShape) => s.points.map((p) => [round(p.x), round(p.y)]);
const F_CU = "rgba(200, 52, 52, 1)";

afterEach(() => vi.restoreAllMocks());

describe("pad layers", () => {
  test.each([
    {
      what: "an SMD pad",
      pad: `(pad "1" smd rect (at 0 0) (size 1 1) (layers "F.Cu" "F.Paste" "F.Mask"))`,
      layers: [":Pads:Front", "F.Paste", "F.Mask", ":Pads:Front:NetName"],
    },
    {
      what: "a thru-hole pad",
      pad: `(pad "1" thru_hole circle (at 0 0) (size 2 2) (drill 1) (layers "*.Cu" "*.Mask"))`,
      layers: [":Pads:Front", ":Pads:Back", "F.Mask", "B.Mask", ":Pad:HoleWalls", ":Pad:Holes:NetName", ":Pad:Holes"],
    },
    {
      what: "a back SMD pad",
      pad: `(pad "1" smd rect (at 0 0) (size 1 1) (layers "B.Cu" "*.Paste"))`,
      layers: [":Pads:Back", "F.Paste", "B.Paste", ":Pads:Back:NetName"],
    },
    {
      what: "a non-plated hole",
      pad: `(pad "" np_thru_hole circle (at 0 0) (size 1 1) (drill 1) (layers "*.Cu" "*.Mask"))`,
      layers: [":Pads:Front", ":Pads:Back", "F.Mask", "B.Mask", ":NonPlatedHoles"],
    },
    {
      what: "an SMD pad with a number among its layers, which names none",
      pad: `(pad "1" smd rect (at 0 0) (size 1 1) (layers "F.Cu" 5 "F.Mask"))`,
      layers: [":Pads:Front", "F.Mask", ":Pads:Front:NetName"],
    },
  ])("$what", ({ pad, layers }) => {
    const { layers: set } = paint(pad);
    const holding = [...set.in_order()].filter((l) => l.items.length).map((l) => l.name);
    expect(holding.sort()).toEqual([...layers].sort());
  });
});

describe("pad shapes", () => {
  test("a roundrect pad is its inner polygon and an outline as wide as twice the radius", () => {
    const { gfx } = paint(`(pad "1" smd roundrect (at 0 0) (size 2 1) (roundrect_rratio 0.25) (layers "F.Cu"))`);
    const [poly, outline] = gfx.on(":Pads:Front");
    expect(poly).toMatchObject({ kind: "polygon", color: F_CU });
    expect(pts(poly)).toEqual([[-0.75, 0.25], [0.75, 0.25], [0.75, -0.25], [-0.75, -0.25]]);
    expect(outline).toMatchObject({ kind: "line", width: 0.5 });
    expect(pts(outline)).toEqual([...pts(poly), pts(poly)[0]]);
  });

  const chamfered = (corners: string, rratio = 0, layers = '"F.Cu"', at = "0 0") =>
    `(pad "1" smd roundrect (at ${at}) (size 2 1) (layers ${layers}) (roundrect_rratio ${rratio}) (chamfer_ratio 0.25) (chamfer ${corners}))`;
  test.each([
    {
      what: "top left, square corners",
      pad: chamfered("top_left"),
      points: [[-1, -0.25], [-0.75, -0.5], [1, -0.5], [1, 0.5], [-1, 0.5]],
    },
    {
      what: "bottom right, square corners",
      pad: chamfered("bottom_right"),
      points: [[-1, -0.5], [1, -0.5], [1, 0.25], [0.75, 0.5], [-1, 0.5]],
    },
    {
      what: "two corners of a pad turned by 90°",
      pad: chamfered("top_left top_right", 0, '"F.Cu"', "0 0 90"),
      points: [[-0.25, 1], [-0.5, 0.75], [-0.5, -0.75], [-0.25, -1], [0.5, -1], [0.5, 1]],
    },
  ])("a chamfered pad is cut straight at the named corners: $what", ({ pad, points }) => {
    const [shape, ...rest] = paint(pad).gfx.on(":Pads:Front");
    expect(shape.kind).toBe("polygon");
    expect(pts(shape)).toEqual(points);
    expect(rest).toEqual([]);
  });

  test("a chamfered round rectangle keeps its other corners round, on copper, mask and paste alike", () => {
    const { gfx } = paint(chamfered("top_right bottom_left", 0.2, '"F.Cu" "F.Mask" "F.Paste"'));
    const outlines = [":Pads:Front", "F.Mask", "F.Paste"].map((layer) => gfx.on(layer));
    for (const shapes of outlines) expect(shapes.map((s) => s.kind)).toEqual(["polygon"]);
    const [copper] = outlines.map((shapes) => pts(shapes[0]));
    expect(outlines.map((shapes) => pts(shapes[0]))).toEqual([copper, copper, copper]);
    // The cut corners: straight from 0.25 along one side to 0.25 along the other.
    expect(copper).toEqual(expect.arrayContaining([[0.75, -0.5], [1, -0.25], [-0.75, 0.5], [-1, 0.25]]));
    // The round corners: on a radius of 0.2 about centres 0.2 in from each side.
    const round_top_left = copper.filter(([x, y]) => x < -0.8 + 1e-9 && y < -0.3 + 1e-9);
    expect(round_top_left.length).toBeGreaterThan(4);
    for (const [x, y] of round_top_left) expect(Math.hypot(x + 0.8, y + 0.3)).toBeCloseTo(0.2, 5);
    expect(copper.every(([x, y]) => Math.abs(x) <= 1 && Math.abs(y) <= 0.5)).toBe(true);
  });

  test("a chamfer ratio without a named corner leaves the round rectangle as it was", () => {
    const { gfx } = paint(`(pad "1" smd roundrect (at 0 0) (size 2 1) (roundrect_rratio 0.25) (chamfer_ratio 0.3) (layers "F.Cu"))`);
    expect(gfx.on(":Pads:Front").map((s) => s.kind)).toEqual(["polygon", "line"]);
  });

  test("a rect pad, and a trapezoid with its delta", () => {
    const { gfx } = paint(`(pad "1" smd rect (at 1 2) (size 2 1) (layers "F.Cu"))
      (pad "2" smd trapezoid (at 0 0) (size 2 2) (rect_delta 0 0.5) (layers "F.Cu"))`);
    const [rect, trap, trap_outline] = gfx.on(":Pads:Front");
    expect(pts(rect)).toEqual([[0, 1.5], [2, 1.5], [2, 2.5], [0, 2.5]]);
    expect(pts(trap)).toEqual([[-1.25, 1], [1.25, 1], [0.75, -1], [-0.75, -1]]);
    expect(trap_outline.width).toBe(0);
  });

  test.each([
    { size: "1 1", want: { kind: "circle", radius: 0.5, points: [[0, 0]] } },
    { size: "1 3", want: { kind: "line", width: 1, points: [[0, -1], [0, 1]] } },
    { size: "3 1", want: { kind: "line", width: 1, points: [[-1, 0], [1, 0]] } },
  ])("an oval pad $size", ({ size, want }) => {
    const { gfx } = paint(`(pad "1" smd oval (at 0 0) (size ${size}) (layers "F.Cu"))`);
    const [shape] = gfx.on(":Pads:Front");
    expect({ ...shape, points: pts(shape) }).toMatchObject(want);
  });

  test("drills: a round hole, an oval slot, and copper moved by the drill offset", () => {
    const { gfx } = paint(`(pad "1" thru_hole circle (at 0 0) (size 2 2) (drill 1) (layers "*.Cu"))
      (pad "2" thru_hole oval (at 5 0) (size 3 2) (drill oval 2 1) (layers "*.Cu"))
      (pad "3" thru_hole circle (at 10 0) (size 2 2) (drill 1 (offset 0.5 0)) (layers "*.Cu"))`);
    const holes = gfx.on(":Pad:Holes");
    expect(holes.map((h) => h.color)).toEqual(["rgba(0, 16, 35, 1)", "rgba(0, 16, 35, 1)", "rgba(0, 16, 35, 1)"]);
    expect(holes[0]).toMatchObject({ kind: "circle", radius: 0.5 });
    expect(holes[1]).toMatchObject({ kind: "line", width: 1 });
    expect(pts(holes[1])).toEqual([[4.5, 0], [5.5, 0]]);
    expect(pts(holes[2])).toEqual([[10, 0]]);
    const copper = gfx.on(":Pads:Front");
    expect(pts(copper[2])).toEqual([[10.5, 0]]);
    expect(gfx.on(":Pad:HoleWalls")[0].color).toBe("rgba(227, 183, 46, 1)");
  });

  test("a custom pad draws its anchor and its primitives in the pad's frame", () => {
    const { gfx } = paint(`(pad "1" smd custom (at 1 0 90) (size 0.5 0.5) (layers "F.Cu")
      (options (clearance outline) (anchor rect))
      (primitives (gr_poly (pts (xy 0 0) (xy 2 0) (xy 2 1)) (width 0) (fill yes))
                  (gr_circle (center 0 0) (end 1 0) (width 0.2) (fill yes))))`);
    const [anchor, poly, disc] = gfx.on(":Pads:Front");
    expect(anchor.kind).toBe("polygon");
    // Turned by 90°: (2, 0) goes to (0, −2), then moved by the pad position.
    expect(pts(poly)).toEqual([[1, 0], [1, -2], [2, -2]]);
    expect(disc).toMatchObject({ kind: "circle", radius: 1.2 });
  });

  test("a rotated footprint turns its pads once, not twice", () => {
    const { gfx } = paint(`(pad "1" smd rect (at 0 -2 90) (size 2 1) (layers "F.Cu"))`, "(at 10 10 90)");
    const [rect] = gfx.on(":Pads:Front");
    // The pad at (0, −2) in the footprint lands at (10 − 2, 10); its long side stays along x of the pad, which the footprint turns to vertical.
    expect(pts(rect)).toEqual([[7.5, 11], [7.5, 9], [8.5, 9], [8.5, 11]]);
  });

  test("an unknown pad type and shape warn and draw what they can", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { gfx } = paint(`(pad "1" weird hexagon (at 0 0) (size 1 1) (layers "F.Cu"))`);
    expect(gfx.on(":Pads:Front")).toEqual([]);
    const messages = warn.mock.calls.map((c) => c.slice(3).join(" "));
    expect(messages).toContain('Unhandled pad type "weird"');
    expect(messages).toContain('Unknown pad shape "hexagon"');
  });

  test("a custom pad with an unknown anchor warns and draws its primitives only", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { gfx } = paint(`(pad "1" smd custom (at 0 0) (size 0.5 0.5) (layers "F.Cu") (options (anchor hexagon))
      (primitives (gr_circle (center 0 0) (end 1 0) (width 0) (fill yes))))`);
    expect(gfx.on(":Pads:Front").map((s) => s.kind)).toEqual(["circle"]);
    expect(warn.mock.calls.map((c) => c.slice(3).join(" "))).toContain('Unknown pad shape "custom"');
  });
});

describe("pad numbers and net names", () => {
  const h_size = (s: RecordedShape[]) => {
    const ys = s.flatMap((x) => x.points.map((p) => p.y));
    return Math.max(...ys) - Math.min(...ys);
  };

  test("a number on a 1.6 mm pad is 0.5067 mm, bold, centred, white at 0.8", () => {
    const { gfx } = paint(`(pad "1" smd rect (at 3 4) (size 1.6 1.6) (layers "F.Cu"))`);
    const strokes = gfx.on(":Pads:Front:NetName");
    expect(strokes.length).toBeGreaterThan(0);
    expect(strokes.every((s) => s.color === "rgba(255, 255, 255, 0.8)")).toBe(true);
    const size_mm = (Math.min(1.6, 1.6 / 3) * 0.95);
    expect(strokes[0].width).toBeCloseTo(size_mm / 8, 9);
    const xs = strokes.flatMap((s) => s.points.map((p) => p.x));
    expect((Math.max(...xs) + Math.min(...xs)) / 2).toBeCloseTo(3, 1);
    // The glyph "1" spans the font's height above the baseline.
    expect(h_size(strokes)).toBeCloseTo(size_mm * (21 / 21), 1);
  });

  test("a pad taller than wide turns its number by 90°", () => {
    const { gfx } = paint(`(pad "1" smd rect (at 0 0) (size 1 2) (layers "F.Cu"))`);
    const strokes = gfx.on(":Pads:Front:NetName");
    const xs = strokes.flatMap((s) => s.points.map((p) => p.x));
    const ys = strokes.flatMap((s) => s.points.map((p) => p.y));
    // The "1" lies along x once turned.
    expect(Math.max(...xs) - Math.min(...xs)).toBeGreaterThan(Math.max(...ys) - Math.min(...ys));
  });

  test("with a net, the number goes above the centre and the net name below; no-connect pins show X", () => {
    const { gfx } = paint(`(pad "1" smd rect (at 0 0) (size 3 3) (layers "F.Cu") (net 1 "/top/VCC"))
      (pad "2" smd rect (at 10 0) (size 3 3) (layers "F.Cu") (net 2 "x") (pintype "no_connect"))`);
    const strokes = gfx.on(":Pads:Front:NetName");
    const first = strokes.filter((s) => s.points[0].x < 5);
    const ys = first.map((s) => Math.max(...s.points.map((p) => p.y)));
    expect(Math.min(...ys)).toBeLessThan(0);
    expect(Math.max(...ys)).toBeGreaterThan(0);
    const second = strokes.filter((s) => s.points[0].x > 5);
    expect(second.length).toBeGreaterThan(0);
  });
});

describe("graphics", () => {
  test("a dashed line of width 0.1 and length 2: pieces 0–1.1 and 1.5–2", () => {
    const { gfx } = paint(`(fp_line (start 0 0) (end 2 0) (stroke (width 0.1) (type dash)) (layer "F.SilkS"))`);
    const pieces = gfx.on("F.SilkS");
    expect(pieces.map(pts)).toEqual([[[0, 0], [1.1, 0]], [[1.5, 0], [2, 0]]]);
    expect(pieces[0]).toMatchObject({ width: 0.1, color: "rgba(242, 237, 161, 1)" });
  });

  test("patterned lines without a positive finite width draw nothing and return", () => {
    const drawn: Vec2[][] = [];
    for (const width of [0, -1, NaN, Infinity]) {
      const stroke = new Stroke(`(stroke (width 0) (type dot))`);
      StrokePainter.line([new Vec2(0, 0), new Vec2(1, 0)], width, new StrokeParams(stroke), (p) => drawn.push(p));
    }
    expect(drawn).toEqual([]);
  });

  test.each([
    { type: "dot", pieces: [[0, 0.02], [0.42, 0.44], [0.84, 0.86]] },
    { type: "dash_dot", pieces: [[0, 1.1], [1.5, 1.52]] },
    { type: "solid", pieces: [[0, 1.6]] },
    { type: "wavy", pieces: [] },
  ])("a $type line of width 0.1 and length 1.6", ({ type, pieces }) => {
    const { gfx } = paint(`(fp_line (start 0 0) (end 1.6 0) (stroke (width 0.1) (type ${type})) (layer "F.SilkS"))`);
    const got = gfx.on("F.SilkS").map((s) => [round(s.points[0].x), round(s.points[1].x)]);
    expect(got.slice(0, pieces.length)).toEqual(pieces);
    if (type !== "dot") expect(got).toHaveLength(pieces.length);
  });

  test("a dashed polyline restarts its pattern at each vertex", () => {
    const { gfx } = paint(`(fp_poly (pts (xy 0 0) (xy 1 0) (xy 1 1)) (stroke (width 0.1) (type dash)) (fill none) (layer "F.SilkS"))`);
    expect(gfx.on("F.SilkS").map(pts)).toEqual([
      [[0, 0], [1, 0]], [[1, 0], [1, 1]], [[1, 1], [0.222183, 0.222183]],
    ]);
  });

  test.each([
    { fill: "solid", want: [{ kind: "circle", radius: 1.2 }] },
    { fill: "none", want: [{ kind: "line", width: 0.2 }] },
  ])("a circle with fill $fill", ({ fill, want }) => {
    const { gfx } = paint(`(fp_circle (center 1 1) (end 2 1) (stroke (width 0.2) (type solid)) (fill ${fill}) (layer "F.Fab"))`);
    const shapes = gfx.on("F.Fab");
    expect(shapes).toMatchObject(want);
    if (fill === "none") {
      expect(shapes[0].points).toHaveLength(65);
      expect(pts(shapes[0])[0]).toEqual([2, 1]);
    }
  });

  test("a filled rectangle is outlined and filled; an arc is its polyline", () => {
    const { gfx } = paint(`(fp_rect (start 0 0) (end 2 1) (stroke (width 0.1) (type solid)) (fill solid) (layer "F.CrtYd"))
      (fp_arc (start 1 0) (mid 0 1) (end -1 0) (stroke (width 0.15) (type dash)) (layer "F.Fab"))`);
    const [outline, fill] = gfx.on("F.CrtYd");
    expect(pts(outline)).toEqual([[0, 0], [2, 0], [2, 1], [0, 1], [0, 0]]);
    expect(fill.kind).toBe("polygon");
    const [arc] = gfx.on("F.Fab");
    expect(arc).toMatchObject({ kind: "line", width: 0.15 });
    expect(arc.points).toHaveLength(33);
  });
});

describe("texts and framing", () => {
  test("a hidden footprint text draws nothing and sits on no layer", () => {
    const { gfx, layers } = paint(`(fp_text user "HIDDEN" (at 0 0) (layer "F.SilkS") hide (effects (font (size 1 1))))`);
    expect(gfx.on("F.SilkS")).toEqual([]);
    expect(layers.by_name("F.SilkS")!.items).toEqual([]);
  });

  test("a footprint text is drawn at the footprint's placement, kept upright", () => {
    const { gfx } = paint(`(fp_text user "I" (at 0 -2 270) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))`, "(at 10 10 90)");
    const strokes = gfx.on("F.SilkS");
    expect(strokes[0].width).toBe(0.15);
    const xs = strokes.flatMap((s) => s.points.map((p) => p.x));
    const ys = strokes.flatMap((s) => s.points.map((p) => p.y));
    // Centred on (8, 10) up to the font's own vertical offset of the block.
    expect(Math.abs((Math.min(...xs) + Math.max(...xs)) / 2 - 8)).toBeLessThan(0.2);
    expect(Math.abs((Math.min(...ys) + Math.max(...ys)) / 2 - 10)).toBeLessThan(0.2);
    // 270° upright is 90°: "I" lies along x.
    expect(Math.max(...xs) - Math.min(...xs)).toBeGreaterThan(Math.max(...ys) - Math.min(...ys));
  });

  test("a footprint property is drawn relative to the footprint; a hidden one is not", () => {
    const { gfx } = paint(`(property "Reference" "R1" (at 0 3 0) (layer "F.SilkS") (effects (font (size 1 1))))
      (property "Value" "10k" (at 0 -3 0) (layer "F.Fab") (hide yes) (effects (font (size 1 1))))`, "(at 20 0)");
    const ys = gfx.on("F.SilkS").flatMap((s) => s.points.map((p) => p.y));
    expect(Math.abs((Math.min(...ys) + Math.max(...ys)) / 2 - 3)).toBeLessThan(0.2);
    expect(gfx.on("F.SilkS")[0].points[0].x).toBeGreaterThan(18);
    expect(gfx.on("F.Fab")).toEqual([]);
  });

  test("an item on a layer the board does not declare is not drawn and does not widen the frame", () => {
    const { gfx, layers } = paint(`(fp_line (start 0 0) (end 1 0) (stroke (width 0.1) (type solid)) (layer "F.Fab"))
      (fp_line (start 0 0) (end 100 100) (stroke (width 0.1) (type solid)) (layer "User.1"))`);
    expect(gfx.shapes.filter((s) => s.points.some((p) => p.x > 50))).toEqual([]);
    const boxes = [...layers.in_order()].map((l) => l.bbox).filter((b) => b.valid);
    expect(Math.max(...boxes.map((b) => b.x2))).toBeCloseTo(1.1, 9);
  });

  test("every item gets a box per layer it drew on; every layer gets graphics", () => {
    const { layers } = paint(`(pad "1" thru_hole circle (at 0 0) (size 2 2) (drill 1) (layers "*.Cu"))`);
    const front = layers.by_name(":Pads:Front")!;
    const [footprint] = front.items;
    expect(front.bboxes.get(footprint)).toMatchObject({ x: -1, y: -1, w: 2, h: 2 });
    expect(layers.by_name(":Pad:Holes")!.bboxes.get(footprint)).toMatchObject({ x: -0.5, w: 1 });
    expect([...layers.in_order()].every((l) => l.graphics !== undefined)).toBe(true);
    expect(layers.overlay.graphics).toBeDefined();
  });

  test("zones: fill polygons on their zone layer, stroked with the minimum thickness", () => {
    const { gfx } = paint(`(zone (net 0) (net_name "") (layers "F&B.Cu") (min_thickness 0.25)
      (polygon (pts (xy 0 0) (xy 4 0) (xy 4 4)))
      (filled_polygon (layer "F.Cu") (pts (xy 0 0) (xy 4 0) (xy 4 4)))
      (filled_polygon (layer "B.Cu") (pts (xy 0 0) (xy 2 0) (xy 2 2))))`);
    const front = gfx.on(":F.Cu:Zones");
    expect(front.map((s) => s.kind)).toEqual(["polygon", "line"]);
    expect(front[1]).toMatchObject({ width: 0.25, color: F_CU });
    expect(pts(gfx.on(":B.Cu:Zones")[0])).toEqual([[0, 0], [2, 0], [2, 2]]);
  });

  test("a zone with a number among its layers paints on the layers it names", () => {
    const { gfx } = paint(`(zone (net 0) (net_name "") (layers 7 "F.Cu") (min_thickness 0.25)
      (filled_polygon (layer "F.Cu") (pts (xy 0 0) (xy 4 0) (xy 4 4))))`);
    expect(gfx.on(":F.Cu:Zones").map((s) => s.kind)).toEqual(["polygon", "line"]);
  });

  test("a document item without a painter is skipped with a warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const board = previewBoard();
    (board.drawings as unknown[]).push(new (class Stray {})());
    paintBoard(board);
    expect(warn.mock.calls.map((c) => c.slice(3).join(" "))).toContain("No painter found for Stray");
    expect(Color.white.a).toBe(1);
  });
});
