// The schematic painters on small symbol libraries: fills and outlines per
// layer, default strokes, pin coordinates, shapes in four orientations,
// name and number anchors, hidden names, units and field colours.
import { describe, expect, test } from "vitest";
import { Vec2 } from "../../src/base/math/vec2.ts";
import { pin_geometry, PinLabelInternals, PinShapeInternals } from "../../src/viewers/schematic/painter.ts";
import { RecordingRenderer, type RecordedShape } from "../support/recording-renderer.ts";
import { paintSchematic, previewSchematic, rawSchematic, symbolLib } from "../support/preview-schematic.ts";

const round = (v: number) => +v.toFixed(5);
const pts = (s: RecordedShape) => s.points.map((p) => [round(p.x), round(p.y)]);
const paint = (body: string, unit = 1) => paintSchematic(previewSchematic(symbolLib(body), unit)).gfx;
const BODY = "rgba(255, 255, 194, 1)";
const OUTLINE = "rgba(132, 0, 0, 1)";
const NOTE = "rgba(0, 0, 194, 1)";
const FG = ":Symbol:Foreground";
const BG = ":Symbol:Background";

const rect = (fill: string, stroke = "(stroke (width 0.254) (type default))") =>
  `(symbol "T_0_1" (rectangle (start -1 1) (end 1 -1) ${stroke} (fill (type ${fill}))))`;

describe("symbol graphics", () => {
  test("a background fill only on the background layer, outlined in component_outline above it", () => {
    const gfx = paint(rect("background"));
    const bg = gfx.on(BG);
    expect(bg.map((s) => [s.kind, s.color])).toEqual([["polygon", BODY], ["line", NOTE]]);
    const fg = gfx.on(FG);
    expect(fg.map((s) => [s.kind, s.color])).toEqual([["line", OUTLINE]]);
    // The y flip: library (−1, 1) lands at (147.59, 103.14).
    expect(pts(fg[0])[0]).toEqual([147.59, 103.14]);
    expect(fg[0].width).toBe(0.254);
  });

  test("an outline fill is drawn on both symbol layers", () => {
    const gfx = paint(rect("outline"));
    expect(gfx.on(BG)[0]).toMatchObject({ kind: "polygon", color: OUTLINE });
    expect(gfx.on(FG)[0]).toMatchObject({ kind: "polygon", color: OUTLINE });
  });

  test.each([
    { what: "width 0 takes the default 0.1524", stroke: "(stroke (width 0) (type default))", want: [0.1524] },
    { what: "no stroke list, no outline", stroke: "", want: [] },
    { what: "type none, no outline", stroke: "(stroke (width 0.3) (type none))", want: [] },
    { what: "its own colour", stroke: "(stroke (width 0.3) (type default) (color 0 255 0 1))", want: [0.3] },
  ])("stroke: $what", ({ stroke, want }) => {
    // Written into the symbol cache as given: the placement would add a stroke list.
    const fg = paintSchematic(rawSchematic(rect("none", stroke).replaceAll("T_0_1", "Preview:T_0_1"))).gfx.on(FG);
    expect(fg.map((s) => s.width)).toEqual(want);
    if (stroke.includes("color")) expect(fg[0].color).toBe("rgba(0, 255, 0, 1)");
  });

  test("circles, arcs as pie slices, dashed polylines", () => {
    const gfx = paint(`(symbol "T_0_1"
      (circle (center 0 0) (radius 1) (stroke (width 0.2) (type default)) (fill (type outline)))
      (arc (start 1 0) (mid 0 1) (end -1 0) (stroke (width 0.2) (type default)) (fill (type outline)))
      (polyline (pts (xy 0 0) (xy 2 0)) (stroke (width 0.1) (type dash)) (fill (type none))))`);
    const fg = gfx.on(FG);
    expect(fg.map((s) => s.kind)).toEqual(["circle", "line", "polygon", "line", "line", "line"]);
    expect(fg[0].radius).toBe(1);
    // The pie slice ends at the arc's centre, the symbol's position.
    expect(pts(fg[2]).at(-1)).toEqual([148.59, 104.14]);
    expect(pts(fg[4])).toEqual([[148.59, 104.14], [149.69, 104.14]]);
  });

  test("body text at its world position in component_outline", () => {
    const gfx = paint(`(symbol "T_0_1" (text "A" (at 0 2.54 0) (effects (font (size 1.27 1.27)))))`);
    const strokes = gfx.on(FG);
    expect(strokes.length).toBe(2);
    expect(strokes.every((s) => s.color === OUTLINE)).toBe(true);
    const ys = strokes.flatMap((s) => s.points.map((p) => p.y));
    expect(Math.abs((Math.min(...ys) + Math.max(...ys)) / 2 - (104.14 - 2.54))).toBeLessThan(0.2);
  });
});

describe("pins", () => {
  const pin = (shape: string, at: string, extra = "", type = "passive") =>
    `(pin ${type} ${shape} (at ${at}) (length 2.54) (name "${extra || "IN"}" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))`;

  test("a right-pointing pin's connection point and stem", () => {
    const gfx = paint(`(symbol "T_1_1" ${pin("line", "-5.08 0 0")})`);
    const [stem] = gfx.on(":Symbol:Pin");
    expect(pts(stem)).toEqual([[146.05, 104.14], [143.51, 104.14]]);
    expect(stem).toMatchObject({ width: 0.1524, color: OUTLINE });
  });

  test("an unexpected pin angle fails", () => {
    expect(() => paint(`(symbol "T_1_1" ${pin("line", "0 0 45")})`)).toThrow("Unexpected pin angle 45");
  });

  const shapes = ["line", "inverted", "clock", "inverted_clock", "input_low", "clock_low", "edge_clock_high", "output_low", "non_logic"];
  const orientations = ["right", "up", "left", "down"] as const;
  // Expected lines for a pin at the origin, length 2.54, pointing right (p0 = (2.54, 0), dir = (−1, 0)).
  const RIGHT: Record<string, number[][][]> = {
    line: [[[2.54, 0], [0, 0]]],
    inverted: [[[1.27, 0]]], // the bubble's centre at p0 + dir·r, then the shortened stem
    clock: [[[2.54, 0], [0, 0]], [[2.54, 0.635], [3.175, 0], [2.54, -0.635]]],
    input_low: [[[2.54, 0], [0, 0]], [[1.27, 0], [1.27, -1.27], [2.54, 0]]],
    output_low: [[[2.54, 0], [0, 0]], [[2.54, -1.27], [1.27, 0]]],
    non_logic: [[[2.54, 0], [0, 0]], [[3.175, -0.635], [1.905, 0.635]], [[3.175, 0.635], [1.905, -0.635]]],
  };
  RIGHT.clock_low = [...RIGHT.clock, RIGHT.input_low[1]];
  RIGHT.edge_clock_high = RIGHT.clock_low;
  const turn = (o: (typeof orientations)[number], [x, y]: number[]) =>
    ({ right: [x, y], up: [y, -x], left: [-x, y], down: [y, x] })[o];

  test.each(shapes.flatMap((shape) => orientations.map((o) => ({ shape, o }))))("shape $shape pointing $o", ({ shape, o }) => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    PinShapeInternals.draw(gfx, "input", shape, pin_geometry(new Vec2(0, 0), 2.54, o));
    const lines = gfx.shapes.filter((s) => s.kind === "line");
    const counts: Record<string, number> = { line: 1, inverted: 2, clock: 2, inverted_clock: 3, input_low: 2, clock_low: 3, edge_clock_high: 3, output_low: 2, non_logic: 3 };
    expect(lines).toHaveLength(counts[shape]);
    if (shape === "inverted" || shape === "inverted_clock") {
      const [bubble, stem] = lines;
      const c = turn(o, [1.905, 0]);
      const xs = bubble.points.map((p) => p.x);
      expect(round((Math.max(...xs) + Math.min(...xs)) / 2)).toBeCloseTo(c[0], 4);
      expect(pts(stem)).toEqual([turn(o, [1.27, 0]), [0, 0]].map(([x, y]) => [round(x) + 0, round(y) + 0]));
      return;
    }
    const want = RIGHT[shape];
    // Compared as drawn figures: a line and its reverse are the same, and the order of lines is free.
    const canon = (ls: number[][][]) =>
      ls.map((l) => [JSON.stringify(l), JSON.stringify([...l].reverse())].sort()[0]).sort();
    if (RIGHT[shape]) {
      expect(canon(lines.map(pts))).toEqual(canon(want.map((l) => l.map((p) => turn(o, p).map((v) => round(v) + 0)))));
    }
  });

  test("a no-connect pin draws its stem and an X at the connection point", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    PinShapeInternals.draw(gfx, "no_connect", "inverted", pin_geometry(new Vec2(0, 0), 2.54, "right"));
    expect(gfx.shapes.map(pts)).toEqual([
      [[2.54, 0], [0, 0]],
      [[-0.381, -0.381], [0.381, 0.381]],
      [[0.381, -0.381], [-0.381, 0.381]],
    ]);
  });

  // As kicad-cli 9 plots them: the name starts the name offset past the pin's end (the font then
  // insets it by its stroke), the number sits 0.1016 mm plus half the pin and text widths off the pin.
  test.each([
    { o: "right" as const, name: [3.556, 0, "left", "center"], number: [1.27, -0.254, "center", "bottom"] },
    { o: "left" as const, name: [-3.556, 0, "right", "center"], number: [-1.27, -0.254, "center", "bottom"] },
    { o: "up" as const, name: [0, -3.556, "left", "center"], number: [-0.254, -1.27, "center", "bottom"] },
    { o: "down" as const, name: [0, 3.556, "right", "center"], number: [-0.254, 1.27, "center", "bottom"] },
  ])("name and number anchors with a name offset of 1.016, pointing $o", ({ o, name, number }) => {
    const place = PinLabelInternals.place(2.54, 1.016, 0.1524, o);
    const flat = (p: typeof place.name) => [round(p.offset.x) + 0, round(p.offset.y) + 0, p.h_align, p.v_align];
    expect(flat(place.name)).toEqual(name);
    expect(flat(place.number)).toEqual(number);
  });

  test("with no name offset the name goes above the pin and the number below", () => {
    const place = PinLabelInternals.place(2.54, 0, 0.1524, "right");
    expect([round(place.name.offset.y), place.name.v_align]).toEqual([-0.254, "bottom"]);
    expect([round(place.number.offset.y), place.number.v_align]).toEqual([0.254, "top"]);
  });

  const labels = (body: string, flags = "") => {
    const gfx = paintSchematic(previewSchematic(`(kicad_symbol_lib (version 20231120) (generator "test") (symbol "T" ${flags} (symbol "T_1_1" ${body})))`)).gfx;
    return gfx.on(FG);
  };
  test("a ~ name shows the number only; hidden pin names show numbers only", () => {
    const both = labels(pin("line", "0 0 0", "AB")).length;
    const number_only = labels(pin("line", "0 0 0", "~")).length;
    expect(number_only).toBeGreaterThan(0);
    expect(number_only).toBeLessThan(both);
    expect(labels(pin("line", "0 0 0", "AB"), "(pin_names (hide yes))").length).toBe(number_only);
    expect(labels(pin("line", "0 0 0", "~"), "(pin_numbers (hide yes))")).toEqual([]);
  });

  // kicad-cli 9 plots names in #006464 and numbers in #A90000, the stem in the pin colour.
  test("pin names and numbers are drawn in colours of their own", () => {
    const with_name = labels(pin("line", "0 0 0", "AB"));
    const number_only = labels(pin("line", "0 0 0", "~"));
    expect(new Set(number_only.map((s) => s.color))).toEqual(new Set(["rgba(169, 0, 0, 1)"]));
    expect(new Set(with_name.slice(0, with_name.length - number_only.length).map((s) => s.color))).toEqual(new Set(["rgba(0, 100, 100, 1)"]));
  });
});

describe("units and fields", () => {
  const two_units = `(kicad_symbol_lib (version 20231120) (generator "test") (symbol "U"
    (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27))))
    (property "Value" "Dual" (at 0 -5.08 0) (effects (font (size 1.27 1.27))))
    (property "Footprint" "~" (at 0 0 0) (effects (font (size 1.27 1.27))))
    (symbol "U_0_1" (rectangle (start -1 1) (end 1 -1) (stroke (width 0.1) (type default)) (fill (type none))))
    (symbol "U_1_1" (polyline (pts (xy 0 0) (xy 1 0)) (stroke (width 0.2) (type default)) (fill (type none)))
      (pin input line (at -5 0 0) (length 2) (name "A" (effects (font (size 1 1)))) (number "1" (effects (font (size 1 1))))))
    (symbol "U_2_1" (polyline (pts (xy 0 0) (xy 0 1)) (stroke (width 0.3) (type default)) (fill (type none)))
      (pin input line (at -5 2 0) (length 2) (name "B" (effects (font (size 1 1)))) (number "2" (effects (font (size 1 1))))))))`;

  test("unit 1 draws unit 0 and unit 1, not unit 2", () => {
    const { gfx } = paintSchematic(previewSchematic(two_units, 1));
    expect(gfx.on(FG).filter((s) => s.width === 0.2 || s.width === 0.3).map((s) => s.width)).toEqual([0.2]);
    expect(gfx.on(FG).some((s) => s.width === 0.1)).toBe(true);
    expect(gfx.on(":Symbol:Pin")).toHaveLength(1);
  });

  test("fields in their colours; the Reference of a multi-unit symbol carries its unit; ~ draws nothing", () => {
    const { gfx, layers } = paintSchematic(previewSchematic(two_units, 2));
    const fields = gfx.on(":Symbol:Field");
    expect(new Set(fields.map((s) => s.color))).toEqual(new Set(["rgba(0, 100, 100, 1)"]));
    // Fields without a thickness are drawn 0.1524 mm wide, as in kicad-cli 9's plots.
    expect(fields.every((s) => Math.abs(s.width! - 0.1524) < 1e-9)).toBe(true);
    // "U?B" is three glyphs more than nothing; "~" adds none: reference and value only.
    const field_layer = layers.by_name(":Symbol:Field")!;
    expect(field_layer.items).toHaveLength(1);
    const interactive = gfx.shapes.filter((s) => s.layer === ":Interactive" && s.color === "rgba(255, 255, 255, 1)");
    expect(interactive).toHaveLength(2);
    expect(interactive.every((s) => s.width === 0.1 && s.points.length === 5)).toBe(true);
  });

  test("an unknown field without a colour takes the fields colour", () => {
    const lib = symbolLib(`(property "Reference" "R" (at 0 0 0) (effects (font (size 1 1))))
      (property "MPN" "X1" (at 0 3 0) (effects (font (size 1 1))))`);
    const colors = new Set(paintSchematic(previewSchematic(lib)).gfx.on(":Symbol:Field").map((s) => s.color));
    expect(colors).toEqual(new Set(["rgba(0, 100, 100, 1)", "rgba(132, 0, 132, 1)"]));
  });
});
