// qmfp to KiCad footprint: the DEMO footprint byte for byte, the mapping
// rules (layers, drills, arcs, polylines, texts, attributes) and the faults
// of the conversion and of the preview.

import { describe, expect, test } from "vitest";
import {
  footprintPreviewText,
  qmfpToKicadMod,
  qmfpToLandPattern,
} from "../../../src/lib/kicad/footprint.ts";
import type { LandPatternGraphic } from "../../../src/lib/kicad/footprint.ts";
import { QmfpInputError } from "../../../src/lib/kicad/qmfp.ts";
import { DEMO_KICAD_MOD, demoQmfp, emptyQmfp, smdPad } from "./fixtures.ts";

type Doc = Record<string, any>;
const withPads = (...pads: Doc[]): Doc => ({ ...emptyQmfp(), pads });
const withShapes = (...shapes: Doc[]): Doc => ({ ...emptyQmfp(), shapes });
const arc = (angle: number, start = { x: 1, y: 0 }, end = { x: 0, y: 1 }): Doc => ({
  kind: "arc", layer: "silk.front", start, end, angle, width: 0.12,
});
const graphics = (doc: Doc): LandPatternGraphic[] => qmfpToLandPattern(doc).graphics;

describe("qmfpToKicadMod", () => {
  test("DEMO footprint, byte for byte", () => {
    expect(qmfpToKicadMod(demoQmfp())).toBe(DEMO_KICAD_MOD);
  });

  test("empty document: header, attr and embedded_fonts only", () => {
    expect(qmfpToKicadMod({ ...emptyQmfp("E"), description: "" })).toBe(
      '(footprint "E"\n\t(version 20241229)\n\t(generator "quillmar-ipc-wizard")\n\t(generator_version "9.0")\n' +
        '\t(layer "F.Cu")\n\t(attr smd)\n\t(embedded_fonts no)\n)\n',
    );
  });

  test("every kind of item, in the fixed order", () => {
    const doc = {
      name: "ALL",
      description: 'Desc "q"',
      tags: "t1 t2",
      pads: [
        smdPad({ number: "2", shape: "roundrect", roundrectRatio: 0.25, layers: ["copper.front", "paste.front", "mask.front"] }),
        smdPad({
          number: "3", shape: "custom", layers: ["copper.front"],
          polygon: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 0, y: 1 }],
        }),
      ],
      shapes: [
        { kind: "rect", layer: "fab.front", start: { x: -1, y: -1 }, end: { x: 1, y: 1 }, width: 0.1, fill: 1 },
        { kind: "circle", layer: "courtyard.front", center: { x: 0, y: 0 }, radius: 2, width: 0.05 },
        { kind: "polygon", layer: "silk.back", outline: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }], holes: [] },
        { kind: "line", layer: "edge", start: { x: 0, y: 0 }, end: { x: 0, y: 1 }, width: 0.05 },
      ],
      texts: [
        { role: "user", text: "${REFERENCE}", at: { x: 0, y: 0 }, rotation: 90, layer: "fab.front", size: 0.5, thickness: 0.08 },
        { role: "value", text: "ALL", at: { x: 0, y: 2 }, layer: "fab.front", size: 1, thickness: 0.15 },
      ],
    };
    expect(qmfpToKicadMod(doc)).toBe(
      [
        '(footprint "ALL"',
        "\t(version 20241229)",
        '\t(generator "quillmar-ipc-wizard")',
        '\t(generator_version "9.0")',
        '\t(layer "F.Cu")',
        '\t(descr "Desc \\"q\\"")',
        '\t(tags "t1 t2")',
        '\t(property "Value" "ALL"',
        "\t\t(at 0 2 0)",
        '\t\t(layer "F.Fab")',
        "\t\t(effects\n\t\t\t(font\n\t\t\t\t(size 1 1)\n\t\t\t\t(thickness 0.15)\n\t\t\t)\n\t\t)",
        "\t)",
        "\t(attr smd)",
        "\t(fp_rect\n\t\t(start -1 -1)\n\t\t(end 1 1)\n\t\t(stroke\n\t\t\t(width 0.1)\n\t\t\t(type solid)\n\t\t)\n\t\t(fill yes)\n\t\t(layer \"F.Fab\")\n\t)",
        "\t(fp_circle\n\t\t(center 0 0)\n\t\t(end 2 0)\n\t\t(stroke\n\t\t\t(width 0.05)\n\t\t\t(type solid)\n\t\t)\n\t\t(fill no)\n\t\t(layer \"F.CrtYd\")\n\t)",
        "\t(fp_poly\n\t\t(pts\n\t\t\t(xy 0 0) (xy 1 0) (xy 1 1)\n\t\t)\n\t\t(stroke\n\t\t\t(width 0)\n\t\t\t(type solid)\n\t\t)\n\t\t(fill yes)\n\t\t(layer \"B.SilkS\")\n\t)",
        "\t(fp_line\n\t\t(start 0 0)\n\t\t(end 0 1)\n\t\t(stroke\n\t\t\t(width 0.05)\n\t\t\t(type solid)\n\t\t)\n\t\t(layer \"Edge.Cuts\")\n\t)",
        '\t(fp_text user "${REFERENCE}"',
        "\t\t(at 0 0 90)",
        '\t\t(layer "F.Fab")',
        "\t\t(effects\n\t\t\t(font\n\t\t\t\t(size 0.5 0.5)\n\t\t\t\t(thickness 0.08)\n\t\t\t)\n\t\t)",
        "\t)",
        '\t(pad "2" smd roundrect\n\t\t(at 0 0)\n\t\t(size 1 1)\n\t\t(layers "F.Cu" "F.Paste" "F.Mask")\n\t\t(roundrect_rratio 0.25)\n\t)',
        '\t(pad "3" smd custom\n\t\t(at 0 0)\n\t\t(size 1 1)\n\t\t(layers "F.Cu")\n\t\t(options\n\t\t\t(clearance outline)\n\t\t\t(anchor rect)\n\t\t)' +
          "\n\t\t(primitives\n\t\t\t(gr_poly\n\t\t\t\t(pts\n\t\t\t\t\t(xy 0 0) (xy 1 0) (xy 0 1)\n\t\t\t\t)\n\t\t\t\t(width 0)\n\t\t\t\t(fill yes)\n\t\t\t)\n\t\t)\n\t)",
        "\t(embedded_fonts no)",
        ")",
        "",
      ].join("\n"),
    );
  });

  test.each([
    { name: "rotation 0: two numbers", pad: smdPad({ rotation: 0 }), line: "(at 0 0)" },
    { name: "rotation 360 reduces to 0", pad: smdPad({ rotation: 360 }), line: "(at 0 0)" },
    { name: "rotation 450 reduces to 90", pad: smdPad({ rotation: 450 }), line: "(at 0 0 90)" },
    { name: "rotation -90 kept", pad: smdPad({ rotation: -90 }), line: "(at 0 0 -90)" },
    { name: "huge rotation reduced", pad: smdPad({ rotation: 1e18 }), line: `(at 0 0 ${1e18 % 360})` },
    { name: "oblong 1 x 1 drill", pad: smdPad({ type: "thru_hole", drill: { shape: "oblong", w: 1, h: 1 } }), line: "(drill oval 1)" },
    { name: "circular drill ignores h", pad: smdPad({ type: "thru_hole", drill: { shape: "circle", w: 0.8, h: 3 } }), line: "(drill 0.8)" },
    { name: "zero offset left out", pad: smdPad({ type: "thru_hole", drill: { shape: "circle", w: 0.8, h: 0.8, offset: { x: 0, y: 0 } } }), line: "(drill 0.8)" },
    { name: "front copper and both masks", pad: smdPad({ layers: ["copper.front", "mask.front", "mask.back"] }), line: '(layers "F.Cu" "*.Mask")' },
    { name: "repeated layer once", pad: smdPad({ layers: ["copper.front", "copper.front"] }), line: '(layers "F.Cu")' },
    { name: "copper is not merged", pad: smdPad({ layers: ["copper.front", "copper.back", "mask.front", "mask.back", "paste.back", "paste.front", "copper.front"] }), line: '(layers "F.Cu" "B.Cu" "*.Mask" "*.Paste")' },
    { name: "empty layers", pad: smdPad({ layers: [] }), line: "(layers)" },
    { name: "roundrect ratio only on roundrect pads", pad: smdPad({ roundrectRatio: 0.1 }), line: '(layers "F.Cu")\n\t)' },
  ])("pad: $name", ({ pad, line }) => {
    expect(qmfpToKicadMod(withPads(pad))).toContain(line);
  });

  test("text rotation 0 writes three numbers; doc texts are left out", () => {
    const doc = {
      ...emptyQmfp(),
      texts: [
        { role: "reference", text: "R1", at: { x: 1, y: 2 }, rotation: 0, layer: "silk.front", size: 1, thickness: 0.1 },
        { role: "reference", text: "R2", at: { x: 1, y: 2 }, layer: "silk.front", size: 1, thickness: 0.1 },
        { role: "doc", text: "D", at: { x: 0, y: 0 }, layer: "fab.front", size: 1, thickness: 0.1 },
        { role: "reference", text: "R3", at: { x: 0, y: 0 }, layer: "doc", size: 1, thickness: 0.1 },
      ],
    };
    const text = qmfpToKicadMod(doc);
    expect(text.match(/\(property "Reference" "R\d"/g)).toEqual(['(property "Reference" "R1"', '(property "Reference" "R2"']);
    expect(text).toContain("(at 1 2 0)");
    expect(text).not.toContain('"D"');
  });

  test.each([
    { name: "no attributes", attributes: undefined, attr: "smd" },
    { name: "only throughHole", attributes: { throughHole: 1 }, attr: "through_hole" },
    { name: "both set", attributes: { throughHole: true, smd: "yes" }, attr: "smd" },
    { name: "only smd", attributes: { smd: true }, attr: "smd" },
    { name: "throughHole false", attributes: { throughHole: 0 }, attr: "smd" },
  ])("attr: $name", ({ attributes, attr }) => {
    expect(qmfpToLandPattern({ ...emptyQmfp(), attributes }).attr).toBe(attr);
  });
});

describe("shapes", () => {
  test.each([
    { name: "+90", angle: 90, start: { x: 1, y: 0 }, end: { x: 0, y: 1 }, mid: { x: 0.707107, y: 0.707107 } },
    { name: "-90", angle: -90, start: { x: 1, y: 0 }, end: { x: 0, y: 1 }, mid: { x: 0.292893, y: 0.292893 } },
    { name: "180", angle: 180, start: { x: -1, y: 0 }, end: { x: 1, y: 0 }, mid: { x: 0, y: -1 } },
    { name: "270", angle: 270, start: { x: 1, y: 0 }, end: { x: 0, y: -1 }, mid: { x: -0.707107, y: 0.707107 } },
  ])("arc mid point for $name", ({ angle, start, end, mid }) => {
    expect(graphics(withShapes(arc(angle, start, end)))).toEqual([
      { kind: "arc", start, mid, end, width: 0.12, layer: "F.SilkS" },
    ]);
  });

  test.each([
    { name: "tiny sweep", shape: arc(0.0000005) },
    { name: "start equals end", shape: arc(90, { x: 1, y: 1 }, { x: 1, y: 1 }) },
  ])("arc becomes a line: $name", ({ shape }) => {
    const [g] = graphics(withShapes(shape));
    expect(g.kind).toBe("line");
    expect(g).toMatchObject({ start: shape.start, end: shape.end });
  });

  test.each([
    { angle: 359.9999995, message: "qmfp: arc sweep angle 359.9999995 spans a full turn or more — full circles must be circle shapes, not arcs" },
    { angle: -360, message: "qmfp: arc sweep angle -360 spans a full turn or more — full circles must be circle shapes, not arcs" },
    { angle: 1e18, message: "qmfp: arc sweep angle 1000000000000000000 spans a full turn or more — full circles must be circle shapes, not arcs" },
  ])("arc of $angle degrees is refused", ({ angle, message }) => {
    expect(() => qmfpToKicadMod(withShapes(arc(angle)))).toThrow(new QmfpInputError(message));
  });

  test("an arc whose circle would leave KiCad's range is refused", () => {
    // Just short of a full turn over a 1 mm chord: a radius of about 30 km.
    const doc = withShapes({ ...arc(359.999998, { x: 0, y: 0 }, { x: 1, y: 0 }) });
    expect(() => qmfpToKicadMod(doc)).toThrow(
      new QmfpInputError("qmfp: shapes[0] arc passes beyond ±2000 mm — the arc is too large for a KiCad footprint"),
    );
  });

  test("a circle reaching beyond KiCad's range is refused", () => {
    const doc = withShapes({ kind: "circle", layer: "silk.front", center: { x: 1500, y: 0 }, radius: 1000, width: 0.1 });
    expect(() => qmfpToKicadMod(doc)).toThrow(
      new QmfpInputError("qmfp: shapes[0] circle reaches beyond ±2000 mm — too large for a KiCad footprint"),
    );
  });

  const p = (x: number, y: number) => ({ x, y });
  test.each([
    { name: "open", points: [p(0, 0), p(1, 0), p(1, 1)], closed: false, segments: 2 },
    { name: "closed", points: [p(0, 0), p(1, 0), p(1, 1)], closed: true, segments: 3 },
    { name: "closed, last equals first", points: [p(0, 0), p(1, 0), p(1, 1), p(0, 0)], closed: true, segments: 3 },
    { name: "closed, two points", points: [p(0, 0), p(1, 0)], closed: true, segments: 1 },
    { name: "one point", points: [p(0, 0)], closed: true, segments: 0 },
    { name: "no points", points: [], closed: true, segments: 0 },
  ])("polyline $name gives $segments lines", ({ points, closed, segments }) => {
    const g = graphics(withShapes({ kind: "polyline", layer: "silk.front", points, width: 0.1, closed }));
    expect(g).toHaveLength(segments);
    expect(g.every((x) => x.kind === "line")).toBe(true);
  });

  test("shapes on doc are left out", () => {
    expect(graphics(withShapes({ kind: "line", layer: "doc", start: p(0, 0), end: p(1, 0), width: 0 }))).toEqual([]);
  });

  test("a polygon with a hole is refused, one with no holes passes", () => {
    const poly = { kind: "polygon", layer: "silk.front", outline: [p(0, 0), p(1, 0), p(0, 1)] };
    expect(() => qmfpToKicadMod(withShapes({ ...poly, holes: [[p(0.1, 0.1), p(0.2, 0.1), p(0.1, 0.2)]] }))).toThrow(
      new QmfpInputError("qmfpToLandPattern: polygon holes are not representable as fp_poly"),
    );
    expect(graphics(withShapes({ ...poly, holes: [] }))).toHaveLength(1);
  });
});

describe("hostile texts", () => {
  test("control characters and quotes cannot break the file", () => {
    const doc = {
      ...emptyQmfp('A"B\nC\0D\\'),
      description: "line1\r\nline2\u0007",
      pads: [smdPad({ number: ") (pad" })],
      texts: [{ role: "reference", text: "RE\0F**", at: { x: 0, y: 0 }, layer: "silk.front", size: 1, thickness: 0.1 }],
    };
    const text = qmfpToKicadMod(doc);
    expect(text.startsWith('(footprint "A\\"B\\nCD\\\\"\n')).toBe(true);
    expect(text).toContain('(descr "line1\\r\\nline2")');
    expect(text).toContain('(pad ") (pad" smd rect');
    expect(text).toContain('(property "Reference" "REF**"');
    expect(text).not.toMatch(/[\0-\x08\x0b-\x1f]/);
  });

  test("names with ':' and '/' are written as given", () => {
    expect(qmfpToKicadMod(emptyQmfp("A:B/C"))).toContain('(footprint "A:B/C"');
  });
});

describe("footprintPreviewText", () => {
  test("a valid document gives the footprint text", () => {
    expect(footprintPreviewText(JSON.stringify(demoQmfp()))).toEqual({ text: DEMO_KICAD_MOD, error: null });
  });

  test.each([
    { name: "not JSON", input: "{", prefix: "Could not render footprint: " },
    { name: "empty", input: "", prefix: "Could not render footprint: " },
    { name: "invalid document", input: "[]", prefix: "Could not render footprint: qmfp: document must be an object, got []" },
    { name: "full-turn arc", input: JSON.stringify(withShapes(arc(360))), prefix: "Could not render footprint: qmfp: arc sweep angle 360" },
  ])("$name gives an error", ({ input, prefix }) => {
    const out = footprintPreviewText(input);
    expect(out.text).toBeNull();
    expect(out.error?.startsWith(prefix)).toBe(true);
  });
});
