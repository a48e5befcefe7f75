import { afterEach, describe, expect, test, vi } from "vitest";
import {
  Footprint,
  FpArc,
  FpLine,
  FpPoly,
  FpText,
  KicadPCB,
  Net,
  OptBoolPair,
  Pad,
  PadDrill,
  GrLine,
} from "../../src/kicad/board/index.ts";
import { Vec2 } from "../../src/base/index.ts";
import { UnknownWord } from "../../src/kicad/closed-words.ts";
import { listify } from "../../src/kicad/tokenizer.ts";

afterEach(() => vi.restoreAllMocks());

const near = (v: Vec2, x: number, y: number) => {
  expect(v.x).toBeCloseTo(x, 6);
  expect(v.y).toBeCloseTo(y, 6);
};

const KICAD9 = `(footprint "R_0603_1608Metric"
	(version 20241229)
	(generator "pcbnew")
	(generator_version "9.0")
	(layer "F.Cu")
	(descr "Resistor SMD 0603")
	(tags "resistor")
	(property "Reference" "REF**"
		(at 0 -1.43 0)
		(layer "F.SilkS")
		(uuid "0a5c3c1e-d1b3-4d6c-8e59-0e3b6e1c0001")
		(effects (font (size 1 1) (thickness 0.15)))
	)
	(property "Value" "R_0603"
		(at 0 1.43 0)
		(layer "F.Fab")
		(uuid "0a5c3c1e-d1b3-4d6c-8e59-0e3b6e1c0002")
		(effects (font (size 1 1) (thickness 0.15)))
	)
	(property "Datasheet" "" (at 0 0 0) (layer "F.Fab") (hide yes))
	(property "Sheetfile" "x.kicad_sch")
	(attr smd)
	(fp_line (start -0.8 -0.4125) (end 0.8 -0.4125) (stroke (width 0.1) (type solid)) (layer "F.Fab") (uuid "u1"))
	(fp_rect (start -1.48 -0.73) (end 1.48 0.73) (stroke (width 0.05) (type solid)) (fill no) (layer "F.CrtYd"))
	(fp_text user "\${REFERENCE}" (at 0 0 0) (layer "F.Fab") (effects (font (size 0.4 0.4) (thickness 0.06))))
	(pad "1" smd roundrect (at -0.825 0 90) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25) (uuid "p1"))
	(pad "2" smd roundrect (at 0.825 0 90) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))
	(embedded_fonts no)
	(model "\${KICAD9_3DMODEL_DIR}/Resistor_SMD.3dshapes/R_0603_1608Metric.wrl" (offset (xyz 0 0 0)) (scale (xyz 1 1 1)) (rotate (xyz 0 0 0)))
)`;

describe("Footprint", () => {
  test("a KiCad 9 footprint", () => {
    const fp = new Footprint(KICAD9);
    expect(fp.library_link).toBe("R_0603_1608Metric");
    expect([fp.version, fp.generator, fp.layer, fp.descr]).toEqual([20241229, "pcbnew", "F.Cu", "Resistor SMD 0603"]);
    expect(fp.attr).toEqual({
      through_hole: false,
      smd: true,
      virtual: false,
      board_only: false,
      exclude_from_pos_files: false,
      exclude_from_bom: false,
      allow_soldermask_bridges: false,
      allow_missing_courtyard: false,
      dnp: false,
    });
    expect([fp.reference, fp.value]).toEqual(["REF**", "R_0603"]);
    expect(fp.pads.map((p) => p.number)).toEqual(["1", "2"]);
    expect(fp.drawings.map((d) => d.constructor.name)).toEqual(["FpLine", "FpRect", "FpText"]);
    expect(fp.embedded_fonts).toBe(false);
    expect(fp.models[0].scale?.xyz).toEqual([1, 1, 1]);
    expect(fp.models[0].opacity).toBe(1);

    const props = fp.properties;
    expect(Object.keys(props)).toEqual(["Reference", "Value", "Datasheet", "Sheetfile"]);
    expect(props.Reference.has_symbol_prop).toBe(true);
    expect(props.Reference.at.position).toEqual(new Vec2(0, -1.43));
    expect(props.Reference.layer).toBe("F.SilkS");
    // The value and exactly three lists: drawable.
    expect(props.Datasheet.has_symbol_prop).toBe(true);
    expect(props.Datasheet.hide).toBe(true);
    expect(props.Sheetfile.has_symbol_prop).toBe(false);
    expect(props.Sheetfile.value).toBe("x.kicad_sch");
    expect(props.Sheetfile.layer).toBeUndefined();
    expect(new Footprint('(footprint "X" (property "F" "v" (at 0 0 0) (uuid "u") (effects (font (size 1 1)))))').properties.F.layer).toBe("F.SilkS");

    const items = [...fp.items()].map((i) => i.constructor.name);
    expect(items).toEqual(["FpLine", "FpRect", "FpText", "Pad", "Pad", "SymbolProperty", "SymbolProperty", "SymbolProperty"]);
    expect((fp.drawings[2] as FpText).shown_text).toBe("REF**");
  });

  test("reference from fp_text wins over the property", () => {
    const fp = new Footprint(
      '(footprint "X" (property "Reference" "P1") (fp_text reference "T1" (at 0 0) (layer "F.SilkS")) (fp_text value "V" (at 0 0) (layer F.Fab)))',
    );
    expect([fp.reference, fp.value]).toEqual(["T1", "V"]);
    const none = new Footprint('(footprint "X")');
    expect([none.reference, none.value]).toEqual([undefined, undefined]);
  });

  test("a KiCad 6 footprint", () => {
    const fp = new Footprint(`(footprint "C_0402" (version 20211014) (generator pcbnew) (layer "F.Cu") (tedit 5F68FEEE)
      (attr smd)
      (fp_text reference "REF**" (at 0 -1.16) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))) (tstamp 1d1e))
      (fp_text value "C_0402" (at 0 1.16) (layer "F.Fab") hide (effects (font (size 1 1) (thickness 0.15))) (tstamp 2e2f))
      (fp_line (start -0.5 0.25) (end -0.5 -0.25) (layer "F.Fab") (width 0.1) (tstamp 3f30))
      (fp_circle (center 0 0) (end 0.1 0) (layer "F.SilkS") (width 0.12) (fill none) (tstamp 4))
      (pad "1" smd roundrect (at -0.48 0) (size 0.56 0.62) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25) (tstamp 5))
    )`);
    expect(fp.reference).toBe("REF**");
    expect(fp.tedit).toBe("5F68FEEE");
    const text = fp.drawings[1] as FpText;
    expect([text.type, text.hide, text.layer?.name]).toEqual(["value", true, "F.Fab"]);
    expect((fp.drawings[2] as FpLine).width).toBe(0.1);
  });

  test("text variables", () => {
    const board = new KicadPCB(
      "board.kicad_pcb",
      '(kicad_pcb (version 20241229) (property "MYVAR" "mine") (title_block (title "Board")))',
    );
    const fp = new Footprint(
      '(footprint "Lib:Name" (layer "B.Cu") (property "Reference" "U1") (property "Extra" "e"))',
      board,
    );
    const r = (n: string) => fp.resolve_text_var(n);
    expect(["REFERENCE", "LAYER", "FOOTPRINT_LIBRARY", "FOOTPRINT_NAME", "Extra", "MYVAR", "TITLE", "FILENAME", "KICAD_VERSION", "NOPE"].map(r)).toEqual([
      "U1", "B.Cu", "Lib", "Name", "e", "mine", "Board", "board.kicad_pcb", "Quillmar PCB Editor Alpha", undefined,
    ]);
    const plain = new Footprint('(footprint "Name")');
    expect([plain.resolve_text_var("FOOTPRINT_LIBRARY"), plain.resolve_text_var("FOOTPRINT_NAME")]).toEqual(["Name", "Name"]);
  });
});

describe("Pad", () => {
  test("a roundrect pad", () => {
    const pad = new Pad('(pad "1" smd roundrect (at 0 0) (size 1 0.5) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))');
    expect([pad.number, pad.type, pad.shape, pad.layers?.length, pad.roundrect_rratio]).toEqual(["1", "smd", "roundrect", 3, 0.25]);
    expect(pad.size).toEqual(new Vec2(1, 0.5));
  });

  test.each([
    { text: "(pad 1 smd rect)", number: undefined, type: "smd" },
    { text: '(pad "" np_thru_hole circle)', number: "", type: "np_thru_hole" },
    { text: "(pad ~ smd rect)", number: "~", type: "smd" },
    { text: "(pad)", number: undefined, type: "thru_hole" },
  ])("number and type of $text", ({ text, number, type }) => {
    const pad = new Pad(text);
    expect([pad.number, pad.type]).toEqual([number, type]);
  });

  // A word KiCad does not name (words are case-sensitive) is kept as an
  // UnknownWord with the file's text, which the pad painter then names in
  // its warning; a number where a word goes reads as no word.
  test.each([
    { text: '(pad "1" connect trapezoid)', type: "connect", shape: "trapezoid", anchor: undefined },
    { text: '(pad "1" smd custom (options (anchor circle)))', type: "smd", shape: "custom", anchor: "circle" },
    { text: '(pad "1" SMD Rect)', type: "unknown SMD", shape: "unknown Rect", anchor: undefined },
    { text: '(pad "1" smd custom (options (anchor hexagon)))', type: "smd", shape: "custom", anchor: "unknown hexagon" },
    { text: '(pad "1" "" "")', type: "unknown ", shape: "unknown ", anchor: undefined },
    { text: '(pad "1" 5 7)', type: "thru_hole", shape: undefined, anchor: undefined },
    { text: '(pad "1" smd)', type: "smd", shape: undefined, anchor: undefined },
  ])("type, shape and anchor words of $text", ({ text, type, shape, anchor }) => {
    const word = (w: unknown) => (w instanceof UnknownWord ? `unknown ${w}` : w);
    const pad = new Pad(text);
    expect([word(pad.type), word(pad.shape), word(pad.options?.anchor)]).toEqual([type, shape, anchor]);
  });

  test.each([
    { text: "(drill oval 0.6 1.2 (offset 0.1 0))", oval: true, diameter: 0.6, width: 1.2, offset: [0.1, 0] },
    { text: "(drill 0.8)", oval: false, diameter: 0.8, width: 0, offset: [0, 0] },
  ])("$text", ({ text, oval, diameter, width, offset }) => {
    const d = new PadDrill(text);
    expect([d.oval, d.diameter, d.width, d.offset]).toEqual([oval, diameter, width, new Vec2(offset)]);
  });

  test.each([
    { text: '(net 3 "GND")', number: 3, name: "GND" },
    { text: '(net "GND")', number: undefined, name: "GND" },
  ])("$text", ({ text, number, name }) => {
    const net = new Net(listify(text)[0]);
    expect([net.number, net.name]).toEqual([number, name]);
  });

  test.each([
    { text: "(tenting front back)", front: true, back: true },
    { text: "(tenting (front yes) (back none))", front: true, back: undefined },
    { text: "(tenting (front no) (back true))", front: false, back: true },
    { text: "(tenting none)", front: undefined, back: undefined },
  ])("$text", ({ text, front, back }) => {
    const t = new OptBoolPair(listify(text)[0]);
    expect([t.front, t.back]).toEqual([front, back]);
  });

  test("everything else a pad holds", () => {
    const pad = new Pad(`(pad "A1" thru_hole custom (at 1 2 45) locked (size 1 1) (drill 0.5) (layers "*.Cu" "*.Mask")
      (net 2 "+3V3") (pinfunction "VCC") (pintype "power_in") (chamfer_ratio 0.2) (chamfer top_left bottom_right)
      (options (clearance outline) (anchor circle)) (remove_unused_layers no) (zone_connect 2) (thermal_bridge_angle 45)
      (teardrops (best_length_ratio 0.5) (enabled yes)) (tenting front)
      (primitives (gr_poly (pts (xy 0 0) (xy 1 0) (xy 1 1)) (width 0) (fill yes)) (gr_line (start 0 0) (end 1 1) (width 0.2))))`);
    expect(pad.netname).toBe("+3V3");
    expect([pad.at?.rotation, pad.locked, pad.pinfunction, pad.pintype, pad.chamfer]).toEqual([
      45, true, "VCC", "power_in", { top_left: true, bottom_right: true },
    ]);
    expect([pad.options?.clearance, pad.options?.anchor, pad.remove_unused_layers, pad.zone_connect]).toEqual([
      "outline", "circle", false, 2,
    ]);
    expect([pad.teardrops?.enabled, pad.teardrops?.curved_edges, pad.tenting?.front]).toEqual([true, false, true]);
    expect(pad.primitives?.map((p) => p.constructor.name)).toEqual(["GrPoly", "GrLine"]);
    expect(pad.primitives?.[0].parent).toBe(pad);
    expect((pad.primitives?.[1] as GrLine).width).toBe(0.2);
  });
});

describe("graphics", () => {
  test.each([
    { text: "(fp_arc (start 0 0) (mid 1 1) (end 2 0) (stroke (type solid)))", width: 1 },
    { text: "(fp_arc (start 0 0) (mid 1 1) (end 2 0) (stroke (width 0) (type solid)))", width: 0 },
    { text: "(fp_arc (start 0 0) (mid 1 1) (end 2 0))", width: 0 },
    { text: "(fp_arc (start 0 0) (mid 1 1) (end 2 0) (width 0.3))", width: 0.3 },
  ])("arc width of $text", ({ text, width }) => {
    expect(new FpArc(text).width).toBe(width);
  });

  test.each([
    { text: "(fp_line (start 0 0) (end 1 0) (stroke (type solid)))", width: 0 },
    { text: "(fp_line (start 0 0) (end 1 0))", width: 0 },
    { text: "(fp_line (start 0 0) (end 1 0) (stroke (width 0.12) (type solid)))", width: 0.12 },
  ])("line width of $text", ({ text, width }) => {
    const line = new FpLine(text);
    expect(line.width).toBe(width);
    expect(line.stroke_params.dashed_line_gap_ratio).toBe(3);
  });

  test("a line without stroke has the default stroke", () => {
    const line = new FpLine("(fp_line (start 0 0) (end 1 0) (layer F.SilkS))");
    expect([line.stroke.width, line.stroke.type, line.stroke.color?.is_transparent_black, line.locked]).toEqual([0, "default", true, false]);
    expect(() => new FpLine("(fp_line (start 5) (end 1 0))")).toThrow("Invalid parameters x: 5, y: undefined.");
  });

  test("three-point arc", () => {
    const arc = new FpArc("(fp_arc (start 1 0) (mid 0 1) (end -1 0) (stroke (width 0.1) (type solid)))");
    near(arc.arc.center, 0, 0);
    expect(arc.arc.width).toBe(0.1);
  });

  test.each([
    // Centre (0, 0), first point (1, 0), 90 degrees clockwise on the screen: to (0, 1).
    { text: "(fp_arc (start 0 0) (end 1 0) (angle 90) (layer F.SilkS) (width 0.12))", s: [1, 0], m: [Math.SQRT1_2, Math.SQRT1_2], e: [0, 1] },
    // A negative angle runs the other way: from (0, -1) to (1, 0).
    { text: "(fp_arc (start 0 0) (end 1 0) (angle -90) (layer F.SilkS) (width 0.12))", s: [0, -1], m: [Math.SQRT1_2, -Math.SQRT1_2], e: [1, 0] },
    // Beyond a full turn the angle is brought below 360.
    { text: "(fp_arc (start 1 1) (end 2 1) (angle 450) (layer F.SilkS) (width 0.12))", s: [2, 1], m: [1 + Math.SQRT1_2, 1 + Math.SQRT1_2], e: [1, 2] },
    { text: "(fp_arc (start 0 0) (end 0 2) (angle 180) (layer F.SilkS) (width 0.12))", s: [0, 2], m: [-2, 0], e: [0, -2] },
  ])("legacy arc $text", ({ text, s, m, e }) => {
    const arc = new FpArc(text);
    near(arc.start, s[0], s[1]);
    near(arc.mid, m[0], m[1]);
    near(arc.end, e[0], e[1]);
    expect("angle" in arc).toBe(false);
    expect(arc.width).toBe(0.12);
  });

  test("a polygon with an arc in its points", () => {
    const poly = new FpPoly(
      "(fp_poly (pts (xy -1 0) (arc (start -1 0) (mid 0 1) (end 1 0)) (xy 1 -1)) (stroke (width 0.1) (type solid)) (fill solid) (layer F.Cu))",
    );
    expect(poly.pts).toHaveLength(3);
    expect(poly.polyline).toHaveLength(1 + 33 + 1);
    expect(poly.polyline[0]).toEqual(new Vec2(-1, 0));
    expect(poly.polyline.at(-1)).toEqual(new Vec2(1, -1));
    expect([poly.fill, poly.width]).toEqual(["solid", 0.1]);
  });
});

describe("a rotated footprint", () => {
  test("keeps its placement and the absolute angles of its items", () => {
    const board = new KicadPCB(
      "r.kicad_pcb",
      `(kicad_pcb (version 20241229)
        (footprint "Lib:SOT-23" (layer "F.Cu") (at 10 20 90)
          (property "Reference" "Q1" (at 0 -2.4 90) (layer "F.SilkS") (uuid "r") (effects (font (size 1 1))))
          (fp_text user "\${VALUE}" (at 0 0 90) (layer "F.Fab") (effects (font (size 0.5 0.5))))
          (fp_line (start -0.7 -1.52) (end 0.7 -1.52) (stroke (width 0.1) (type solid)) (layer "F.Fab"))
          (pad "1" smd roundrect (at -1.1375 0.95 90) (size 1.325 0.6) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))
          (pad "3" smd roundrect (at 1.1375 0 90) (size 1.325 0.6) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))))`,
    );
    const fp = board.footprints[0];
    expect([fp.at?.position, fp.at?.rotation]).toEqual([new Vec2(10, 20), 90]);
    expect(fp.pads.map((p) => [p.at?.position, p.at?.rotation])).toEqual([
      [new Vec2(-1.1375, 0.95), 90],
      [new Vec2(1.1375, 0), 90],
    ]);
    expect(fp.properties.Reference.at.rotation).toBe(90);
    expect((fp.drawings[0] as FpText).at?.rotation).toBe(90);
    expect((fp.drawings[0] as FpText).shown_text).toBe("\${VALUE}");
    expect(fp.reference).toBe("Q1");
  });
});

describe("board", () => {
  test("layers, nets, footprints and defaults", () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const board = new KicadPCB(
      "p.kicad_pcb",
      `(kicad_pcb (version 20241229) (generator "pcbnew")
        (general (thickness 1.2))
        (paper "A4")
        (layers (0 "F.Cu" signal) (31 "B.Cu" signal "Back") (44 "Edge.Cuts" user))
        (setup (pad_to_mask_clearance 0))
        (net 2 "B") (net 0 "") (net 1 "A")
        (gr_line (start 0 0) (end 1 1) (stroke (width 0.1) (type solid)) (layer "Edge.Cuts"))
        (footprint "X" (layer "F.Cu") (at 10 20 90) (property "Reference" "R1")))`,
    );
    expect(board.general).toEqual({ thickness: 1.2 });
    expect(board.paper?.width).toBe(297);
    expect(board.layers.map((l) => [l.ordinal, l.canonical_name, l.type, l.user_name])).toEqual([
      [0, "F.Cu", "signal", undefined],
      [31, "B.Cu", "signal", "Back"],
      [44, "Edge.Cuts", "user", undefined],
    ]);
    expect(board.nets.map((n) => n.name)).toEqual(["", "A", "B"]);
    expect(board.footprints[0].parent).toBe(board);
    expect(board.footprints[0].at?.rotation).toBe(90);
    expect([...board.items()].map((i) => (i as object).constructor.name)).toEqual(["GrLine", "Footprint"]);
    expect(warn).toHaveBeenCalledTimes(1);
    const bare = new KicadPCB("b", "(kicad_pcb (version 1))");
    expect(bare.general).toEqual({ thickness: 1.6, legacy_teardrops: false });
    expect(bare.title_block.title).toBe("");
  });
});

test("a property named __proto__ is kept like any other", () => {
  const fp = new Footprint('(footprint "X" (property "__proto__" "p") (property "Reference" "R1"))');
  expect(Object.keys(fp.properties)).toEqual(["__proto__", "Reference"]);
  expect(fp.properties["__proto__"].value).toBe("p");
  expect(fp.reference).toBe("R1");
});
