// symbol_ndjson reading and the symbol library text: the NE555DR symbol byte
// for byte, the lenient reading rules, naming, sourcing properties, and the
// safeguards against server data that would break the library.

import { describe, expect, test } from "vitest";
import {
  formatSymbolNumber,
  parseSymbolNdjson,
  pinAngle,
  symbolNdjsonName,
  symbolNdjsonToKicadSym,
  symbolPreviewText,
} from "../../../src/lib/kicad/symbol.ts";
import { NE555_KICAD_SYM, NE555_NDJSON } from "./fixtures.ts";

const lines = (...l: unknown[][]) => l.map((x) => JSON.stringify(x)).join("\n");

describe("symbolNdjsonToKicadSym", () => {
  test("NE555DR, byte for byte", () => {
    expect(symbolNdjsonToKicadSym(NE555_NDJSON)).toBe(NE555_KICAD_SYM);
  });

  test("blank text: empty symbol named after the fallback", () => {
    const text = symbolNdjsonToKicadSym(" \n\t\n", "LM358");
    expect(text).toContain('\t\t(symbol "LM358" (pin_names');
    expect(text).toContain('(property "Reference" "U" (id 0)');
    expect(text).toContain('(property "Value" "" (id 1)');
    expect(text).toContain('\t\t\t(symbol "LM358_0_1"\n\t\t\t)\n\t\t\t(symbol "LM358_1_1"\n\t\t\t)\n\t\t)\n)\n');
  });

  test("footprint link and sourcing fields: gapless ids and positions", () => {
    const text = symbolNdjsonToKicadSym(NE555_NDJSON, "X", "quillmar-parts:SOIC-8", {
      datasheet: "https://example.com/ne555.pdf",
      manufacturer: "TI",
      mpn: "",
      lcscPartNumber: "C46749",
    });
    expect(text).toContain('(property "Footprint" "quillmar-parts:SOIC-8" (id 2) (at 0 5.08 0)');
    expect(text).toContain('(property "Datasheet" "https://example.com/ne555.pdf" (id 3) (at 0 7.62 0)');
    expect(text).toContain('\t\t\t(property "Manufacturer" "TI" (id 4) (at 0 10.16 0)\n\t\t\t\t(effects (font (size 1.27 1.27)) hide)\n\t\t\t)');
    expect(text).toContain('(property "LCSC Part Number" "C46749" (id 5) (at 0 12.7 0)');
    expect(text).not.toContain('"MPN"');
  });

  test("all sourcing properties in order", () => {
    const text = symbolNdjsonToKicadSym(NE555_NDJSON, "X", "", {
      description: "d", manufacturer: "m", mpn: "p", distributorLink1: "l1", distributorLink2: "l2", lcscPartNumber: "C1",
    });
    const names = [...text.matchAll(/\(property "([^"]+)" "[^"]*" \(id (\d+)\) \(at 0 ([\d.-]+) 0\)/g)].map((m) => `${m[1]}:${m[2]}:${m[3]}`);
    expect(names).toEqual([
      "Reference:0:-2.54", "Value:1:2.54", "Footprint:2:5.08", "Datasheet:3:7.62", "Description:4:10.16",
      "Manufacturer:5:12.7", "MPN:6:15.24", "Distributor Link 1:7:17.78", "Distributor Link 2:8:20.32", "LCSC Part Number:9:22.86",
    ]);
  });

  test("graphics: circles and polylines, y negated", () => {
    const text = symbolNdjsonToKicadSym(lines(["CIRCLE", "c", 10, 10, 5], ["ELLIPSE", "e", 0, 0, 2, 3], ["POLY", "p", [0, 0, 10, -10]]));
    expect(text).toContain("\t\t\t\t(circle (center 2.54 -2.54) (radius 1.27) (stroke (width 0.254) (type default)) (fill (type none)))\n");
    expect(text).toContain("(circle (center 0 0) (radius 0.762)");
    expect(text).toContain("\t\t\t\t(polyline (pts (xy 0 0) (xy 2.54 2.54)) (stroke (width 0.254) (type default)) (fill (type none)))\n");
  });

  test("units byte for byte: rectangles, circles, polylines, then pins in line order", () => {
    const text = symbolNdjsonToKicadSym(
      lines(
        ["POLY", "p", [0, 0, 10, -10]], ["PIN", "k", 0, 0, 20, 0, 10, 180], ["CIRCLE", "c", 10, 10, 5],
        ["RECT", "r", -4, -10, 4, 10], ["PART", "D_Mixed.1"], ["ATTR", "n", "k", "NUMBER", "2"],
        ["PIN", "a", 0, 0, -20, 0, 10, 0], ["ATTR", "m", "a", "NUMBER", "1"], ["ATTR", "x", "a", "NAME", "A"],
      ),
    );
    const stroke = "(stroke (width 0.254) (type default))";
    const font = "(effects (font (size 1.27 1.27)))";
    expect(text.slice(text.indexOf('\t\t\t(symbol "D_Mixed_0_1"'))).toBe(
      [
        '\t\t\t(symbol "D_Mixed_0_1"',
        `\t\t\t\t(rectangle (start -1.016 2.54) (end 1.016 -2.54) ${stroke} (fill (type background)))`,
        `\t\t\t\t(circle (center 2.54 -2.54) (radius 1.27) ${stroke} (fill (type none)))`,
        `\t\t\t\t(polyline (pts (xy 0 0) (xy 2.54 2.54)) ${stroke} (fill (type none)))`,
        "\t\t\t)",
        '\t\t\t(symbol "D_Mixed_1_1"',
        "\t\t\t\t(pin unspecified line (at 5.08 0 180) (length 2.54)",
        `\t\t\t\t\t(name "2" ${font})`,
        `\t\t\t\t\t(number "2" ${font})`,
        "\t\t\t\t)",
        "\t\t\t\t(pin unspecified line (at -5.08 0 0) (length 2.54)",
        `\t\t\t\t\t(name "A" ${font})`,
        `\t\t\t\t\t(number "1" ${font})`,
        "\t\t\t\t)",
        "\t\t\t)",
        "\t\t)",
        ")",
        "",
      ].join("\n"),
    );
  });

  test("symbolPreviewText wraps the text", () => {
    expect(symbolPreviewText(NE555_NDJSON, "X")).toEqual({ text: NE555_KICAD_SYM, error: null });
  });
});

describe("parseSymbolNdjson", () => {
  test("dropped lines: empty array, object, not JSON, unknown kind; CR endings read", () => {
    const s = parseSymbolNdjson('[]\n{}\nnot json\n["part","x"]\n["PART","A.1"]\r\n[5]\n');
    expect(s.name).toBe("A");
  });

  test.each([
    { name: "circle without radius", rec: ["CIRCLE", "c", 0, 0], circles: [{ cx: 0, cy: 0, r: 0.254 }] },
    { name: "circle with text radius", rec: ["CIRCLE", "c", "10", " 20 ", "x"], circles: [{ cx: 2.54, cy: 5.08, r: 0.254 }] },
    { name: "short circle ignored", rec: ["CIRCLE", "c", 0], circles: [] },
  ])("$name", ({ rec, circles }) => {
    const s = parseSymbolNdjson(lines(rec));
    expect(s.circles.map((c) => ({ cx: +c.cx.toFixed(6), cy: +c.cy.toFixed(6), r: +c.r.toFixed(6) }))).toEqual(circles);
  });

  test("rectangle from any two corners", () => {
    const [r] = parseSymbolNdjson(lines(["RECT", "r", 10, 10, -10, 0])).rects;
    expect(r).toEqual({ x: -2.54, y: 0, width: 5.08, height: 2.54 });
  });

  test.each([
    { name: "nested array, bad pair skipped", rec: ["POLY", "p", [0, 0, 10, 0, "a", 5, 10, 10]], points: [[0, 0], [2.54, 0], [2.54, 2.54]] },
    { name: "flat items stop at a bad pair", rec: ["POLY", "p", 0, 0, 10, 0, "a", 5, 10, 10], points: [[0, 0], [2.54, 0]] },
    { name: "numeric id counts as a coordinate", rec: ["POLY", 5, 0, 0, 1], points: [[1.27, 0], [0, 0.254]] },
    { name: "odd last item ignored", rec: ["POLY", "p", [1, 2, 3]], points: [[0.254, 0.508]] },
    { name: "lenient numbers: null, true, texts", rec: ["POLY", "p", null, true, "3", " 4 ", false], points: [[0, 0.254], [0.762, 1.016]] },
    { name: "one-element arrays read as their element", rec: ["POLY", "p", [[1], [], "2", 3]], points: [[0.254, 0], [0.508, 0.762]] },
  ])("POLY: $name", ({ rec, points }) => {
    const s = parseSymbolNdjson(lines(rec));
    const got = s.polylines.flatMap((p) => p.points.map((q) => [+q.x.toFixed(6), +q.y.toFixed(6)]));
    expect(got).toEqual(points);
  });

  test("POLY without points gives nothing", () => {
    expect(parseSymbolNdjson(lines(["POLY", "p", "x"])).polylines).toEqual([]);
  });

  test("pins: attributes before or after, numeric ids, defaults", () => {
    const s = parseSymbolNdjson(
      lines(
        ["ATTR", "a", 7, "NUMBER", "3"],
        ["PIN", 7, 0, 0, 10, 0, 10, 180],
        ["PIN", "p2", 0, 0, 0, 0, null, 0],
        ["PIN", "p3", 0, 0, 0, 0, "long", 0],
        ["ATTR", "b", "p2", "NAME", "OUT"],
        ["ATTR", "c", "p2", "NUMBER", "1"],
        ["ATTR", "d", "p3", "NAME", ""],
      ),
    );
    expect(s.pins.map((p) => [p.number, p.name, +p.length.toFixed(6), p.rotation])).toEqual([
      ["3", "3", 2.54, 180],
      ["1", "OUT", 0, 0],
      ["", "", 2.54, 0],
    ]);
  });

  test("an owner of 0, false or the empty text is the symbol itself", () => {
    for (const owner of [0, false, "", null]) {
      expect(parseSymbolNdjson(lines(["ATTR", "a", owner, "Designator", "R?"])).designator).toBe("R?");
    }
  });
});

describe("names and designators", () => {
  test.each([
    { name: "cut before the last dot", part: "LM358.1", fallback: "F", out: "LM358" },
    { name: "A.B.C", part: "A.B.C", fallback: "F", out: "A.B" },
    { name: "slash and blank", part: "DRV/OUT 1.1", fallback: "F", out: "DRV_OUT_1" },
    { name: "colon", part: "A:B.1", fallback: "F", out: "A_B" },
    { name: "characters KiCad refuses", part: 'a\\b"c<d>e\u0001f.1', fallback: "F", out: "a_b_c_d_e_f" },
    { name: "file-name characters", part: "a*b?c|d.1", fallback: "F", out: "a_b_c_d" },
    { name: "line feed and tab", part: "a\n\tb.1", fallback: "F", out: "a_b" },
    { name: "a run of dots, which the import refuses", part: "a..b.1", fallback: "F", out: "a_b" },
    { name: "fallback when no name", part: null, fallback: "C123", out: "C123" },
    { name: "SYM when both empty", part: "", fallback: "", out: "SYM" },
  ])("$name", ({ part, fallback, out }) => {
    const text = part === null ? "" : lines(["PART", part]);
    expect(symbolNdjsonName(text, fallback)).toBe(out);
    expect(symbolNdjsonToKicadSym(text, fallback)).toContain(`\t\t(symbol "${out}" `);
  });

  test("the Value keeps the name unchanged", () => {
    expect(symbolNdjsonToKicadSym(lines(["PART", "DRV/OUT 1.1"]))).toContain('(property "Value" "DRV/OUT 1" (id 1)');
  });

  test.each([
    { designator: "R??", out: "R" },
    { designator: "?", out: "U" },
    { designator: "IC?1", out: "IC?1" },
    { designator: undefined, out: "U" },
  ])("designator $designator gives $out", ({ designator, out }) => {
    const text = designator === undefined ? "" : lines(["ATTR", "a", "", "Designator", designator]);
    expect(symbolNdjsonToKicadSym(text)).toContain(`(property "Reference" "${out}" (id 0)`);
  });
});

describe("numbers and pin angles", () => {
  test.each([
    { value: 2.54, text: "2.54" },
    { value: -7.62, text: "-7.62" },
    { value: 12345.6, text: "12345.6" },
    { value: 104.14, text: "104.14" },
    { value: 132.08, text: "132.08" },
    { value: 0.0000001234, text: "0" },
    { value: 1e-13, text: "0" },
    { value: -0.00004, text: "0" },
    { value: 0.00005, text: "0.0001" },
    { value: -0.00005, text: "-0.0001" },
    { value: 1e21, text: "1000000000000000000000" },
    { value: 1e306, text: "1" + "0".repeat(306) },
    { value: -1.5e22, text: "-15000000000000000000000" },
    { value: 10.16 * 3, text: "30.48" },
    { value: NaN, text: "0" },
    { value: Infinity, text: "0" },
  ])("$value is written $text", ({ value, text }) => {
    expect(formatSymbolNumber(value)).toBe(text);
  });

  test.each([
    { rotation: 0, angle: 0 },
    { rotation: 89.5, angle: 90 },
    { rotation: -0.5, angle: 0 },
    { rotation: -450, angle: 270 },
    { rotation: 450, angle: 90 },
    { rotation: 45, angle: 90 },
    { rotation: 359, angle: 0 },
    { rotation: 200, angle: 180 },
    { rotation: -90, angle: 270 },
  ])("pin rotation $rotation is written $angle", ({ rotation, angle }) => {
    expect(pinAngle(rotation)).toBe(angle);
  });

  test("a pin far from the origin stays on grid", () => {
    const text = symbolNdjsonToKicadSym(lines(["PIN", "p", 0, 0, 410, -520, 10, 45]));
    expect(text).toContain("(pin unspecified line (at 104.14 132.08 90) (length 2.54)");
  });
});

describe("hostile texts", () => {
  test("line breaks are escaped and control characters dropped", () => {
    const text = symbolNdjsonToKicadSym(
      lines(["PART", 'X"1\n2\\.1'], ["ATTR", "a", "p", "NAME", "A\u0000B\r"], ["PIN", "p", 0, 0, 0, 0, 10, 0]),
      "F",
      "",
      { description: "multi\nline\tdesc" },
    );
    expect(text).toContain('(property "Value" "X\\"1\\n2\\\\" (id 1)');
    expect(text).toContain('(name "AB\\r" ');
    expect(text).toContain('(property "Description" "multi\\nline\tdesc" (id 4)');
    expect(text.split("\n").every((l) => !/[\0-\x08\x0b-\x1f]/.test(l))).toBe(true);
  });
});
