// Text placement against kicad-cli 9's plots: for a few texts that each
// show one rule (glyph offset, stroke inset and lift, line pitch, overbar,
// sub/superscript, italic advance, default thicknesses, symbol body texts,
// fields and pin labels), the first and last stroke points we paint, against
// the points KiCad 9.0.8 plots for the same fixture (`kicad-cli fp|sym export
// svg`, read from the SVG; bench/preview-fidelity/text-placement.ts measures
// 1,172 such texts). Millimetres from the footprint's or symbol's origin, y down.
import { describe, expect, test } from "vitest";
import type { RecordedShape } from "../support/recording-renderer.ts";
import { paintBoard, previewBoard } from "../support/preview-board.ts";
import { paintSchematic, PREVIEW_AT, previewSchematic, symbolLib } from "../support/preview-schematic.ts";

/** The SVG's four decimals and KiCad's rounding of schematic coordinates to 0.0001 mm. */
const PRECISION = 0.00025;
type Point = [number, number];

const ends = (shapes: RecordedShape[], origin: Point): [Point, Point] => {
  const first = shapes[0].points[0];
  const last = shapes.at(-1)!.points.at(-1)!;
  return [
    [first.x - origin[0], first.y - origin[1]],
    [last.x - origin[0], last.y - origin[1]],
  ];
};

const expectNear = (got: [Point, Point], want: [Point, Point]) => {
  got.flat().forEach((v, i) => expect(Math.abs(v - want.flat()[i]), `coordinate ${i}: ${v} against ${want.flat()[i]}`).toBeLessThan(PRECISION));
};

describe("footprint texts as KiCad 9 plots them", () => {
  const fpText = (text: string, effects: string) =>
    `(footprint "T" (layer "F.Cu") (fp_text user ${JSON.stringify(text)} (at 0 0) (layer "F.SilkS") ${effects}))`;
  test.each([
    // The H's foot 1/21 of the size below the anchor of a centred line; the stroke insets and lifts it.
    { what: "H 2.54 mm, 0.1 wide, left", text: "H", effects: "(effects (font (size 2.54 2.54) (thickness 0.1)) (justify left))", kicad: [[0.6705, 1.1699], [2.122, -1.3701]] },
    // A 2 mm stroke: 1.3158 mm in from the right edge, 0.104 mm up.
    { what: "H 10 mm, 2 wide, right", text: "H", effects: "(effects (font (size 10 10) (thickness 2)) (justify right))", kicad: [[-9.411, 4.5222], [-3.6968, -5.4778]] },
    // Lines 1.609944 sizes apart.
    { what: "A and B, 10 mm, centred as a block", text: "A\nB", effects: "(effects (font (size 10 10) (thickness 0.05)) (justify left))", kicad: [[1.9377, -6.2833], [2.4138, 7.4352]] },
    // The overbar 1.23 sizes above the line anchor, not slanted.
    { what: "~{H} italic, 10 mm, centred", text: "~{H}", effects: "(effects (font (size 10 10) (thickness 0.5) italic))", kicad: [[-2.9167, 4.6002], [4.2381, -8.176]] },
    // Scripts 0.8 high, 0.15 (sub) and −0.35 (super) of their height down.
    { what: "H_{2}", text: "H_{2}", effects: "(effects (font (size 2.54 2.54) (thickness 0.1)) (justify left))", kicad: [[0.6705, 1.1699], [4.2749, 1.4505]] },
    { what: "H^{2}", text: "H^{2}", effects: "(effects (font (size 2.54 2.54) (thickness 0.1)) (justify left))", kicad: [[0.6705, 1.1699], [4.2749, 0.4345]] },
    // Italic glyphs advance as upright ones, also with descenders.
    { what: "gpg italic", text: "gpg", effects: "(effects (font (size 10 10) (thickness 1) italic) (justify left))", kicad: [[8.0984, -2.0925], [26.1341, -1.6163]] },
    // No thickness in the file: 0.15 mm, also when bold.
    { what: "bold H without a thickness", text: "H", effects: "(effects (font (size 1.27 1.27) bold) (justify left))", kicad: [[0.4011, 0.5797], [1.1268, -0.6903]] },
  ])("$what", ({ text, effects, kicad }) => {
    const { gfx } = paintBoard(previewBoard(fpText(text, effects)));
    expectNear(ends(gfx.on("F.SilkS"), [0, 0]), kicad as [Point, Point]);
  });

  test("a bold text without a thickness is drawn 0.15 mm wide", () => {
    const { gfx } = paintBoard(previewBoard(fpText("H", "(effects (font (size 1.27 1.27) bold))")));
    expect(gfx.on("F.SilkS").every((s) => s.width === 0.15)).toBe(true);
  });
});

describe("symbol texts as KiCad 9 plots them", () => {
  const at: Point = [PREVIEW_AT.x, PREVIEW_AT.y];
  const body = (text: string, rotation: number, effects: string) =>
    symbolLib(`(symbol "T_0_1" (text ${JSON.stringify(text)} (at 0 0 ${rotation}) ${effects}))`);
  const field = (effects: string) => symbolLib(`(property "Reference" "U" (at 1 2 0) ${effects})`);
  const pin = (names: string) =>
    symbolLib(`${names} (symbol "T_0_1" (pin input line (at 0 0 0) (length 5.08) (name "IN" (effects (font (size 1.27 1.27)))) (number "7" (effects (font (size 1.27 1.27))))))`);
  test.each([
    // A body text is laid out at its position with its own justification, 0.1524 mm wide.
    { what: "body H, top", lib: body("H", 0, "(effects (font (size 1.27 1.27)) (justify top))"), layer: ":Symbol:Foreground", kicad: [[-0.3629, 1.3224], [0.3628, 0.0524]] },
    // Any angle but 0 draws it at 90°: here 900 tenths.
    { what: "body H, turned", lib: body("H", 900, "(effects (font (size 2.54 2.54)))"), layer: ":Symbol:Foreground", kicad: [[1.167, 0.7257], [-1.373, -0.7257]] },
    { what: "body ~{H}, centred", lib: body("~{H}", 0, "(effects (font (size 2.54 2.54)))"), layer: ":Symbol:Foreground", kicad: [[-0.7258, 1.167], [1.0765, -2.0781]] },
    // A field likewise, "U" shown as "U?".
    { what: "field, left", lib: field("(effects (font (size 2.54 2.54)) (justify left))"), layer: ":Symbol:Field", kicad: [[1.7049, -3.373], [4.7288, -1.8006]] },
    // Pin name (inside, from the name's first point) and number (above, to its last point).
    { what: "pin name inside, number above", lib: pin(""), layer: ":Symbol:Foreground", kicad: [[5.9905, 0.5795], [2.4191, -0.4175]] },
    // No name offset: the name above the pin, the number below it.
    { what: "pin name above, number below", lib: pin("(pin_names (offset 0))"), layer: ":Symbol:Foreground", kicad: [[1.8747, -0.4175], [2.4191, 1.5764]] },
  ])("$what", ({ lib, layer, kicad }) => {
    const { gfx } = paintSchematic(previewSchematic(lib));
    expectNear(ends(gfx.on(layer), at), kicad as [Point, Point]);
  });
});

describe("pin numbers as KiCad 9 plots them", () => {
  // A pin at the origin, 5.08 long, name "IN" (or as given) and number "7", 1.27 mm texts.
  const pin = (angle: number, names: string, name = "IN") =>
    symbolLib(
      `${names} (symbol "T_0_1" (pin input line (at 0 0 ${angle}) (length 5.08) (name ${JSON.stringify(name)} (effects (font (size 1.27 1.27)))) (number "7" (effects (font (size 1.27 1.27))))))`,
    );
  const NUMBER = "rgba(169, 0, 0, 1)";
  // The number's first and last stroke points in kicad-cli 9.0.8's plot. It goes below the stem
  // (right of it when the pin is vertical) only when the name shares the stem: no name offset and
  // a name that is drawn. A hidden, "~" or empty name leaves it above (left of it).
  const ABOVE: Record<number, [Point, Point]> = {
    0: [[2.1167, -1.6875], [2.4191, -0.4175]],
    90: [[-1.6875, -2.1168], [-0.4175, -2.4192]],
    180: [[-2.9633, -1.6875], [-2.6609, -0.4175]],
    270: [[-1.6875, 2.9632], [-0.4175, 2.6608]],
  };
  const BELOW: Record<number, [Point, Point]> = {
    0: [[2.1167, 0.3064], [2.4191, 1.5764]],
    90: [[0.3064, -2.1168], [1.5764, -2.4192]],
    180: [[-2.9633, 0.3064], [-2.6609, 1.5764]],
    270: [[0.3064, 2.9632], [1.5764, 2.6608]],
  };
  const cases = [0, 90, 180, 270].flatMap((angle) => [
    { angle, names: "name shown, offset 0", lib: pin(angle, "(pin_names (offset 0))"), kicad: BELOW[angle] },
    { angle, names: "names hidden, offset 0", lib: pin(angle, "(pin_names (offset 0) (hide yes))"), kicad: ABOVE[angle] },
    { angle, names: 'name "~", offset 0', lib: pin(angle, "(pin_names (offset 0))", "~"), kicad: ABOVE[angle] },
    { angle, names: 'name "", offset 0', lib: pin(angle, "(pin_names (offset 0))", ""), kicad: ABOVE[angle] },
    { angle, names: "names hidden, default offset", lib: pin(angle, "(pin_names (hide yes))"), kicad: ABOVE[angle] },
    { angle, names: "name shown, offset 1.016", lib: pin(angle, "(pin_names (offset 1.016))"), kicad: ABOVE[angle] },
  ]);
  test.each(cases)("pin at $angle°, $names", ({ lib, kicad }) => {
    const { gfx } = paintSchematic(previewSchematic(lib));
    const number = gfx.on(":Symbol:Foreground").filter((s) => s.color === NUMBER);
    expect(number.length).toBeGreaterThan(0);
    expectNear(ends(number, [PREVIEW_AT.x, PREVIEW_AT.y]), kicad);
  });
});
