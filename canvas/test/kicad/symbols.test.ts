import { afterEach, describe, expect, test, vi } from "vitest";
import { KicadSymbolLib, LibSymbol, LibText, Arc, Property, TextBox } from "../../src/kicad/symbol-lib.ts";
import { KicadSch, SchematicSymbol } from "../../src/kicad/schematic.ts";
import { Vec2 } from "../../src/base/index.ts";

afterEach(() => vi.restoreAllMocks());

const OPAMP = `(kicad_symbol_lib (version 20241209) (generator "kicad_symbol_editor") (generator_version "9.0")
  (symbol "OPAMP" (pin_names (offset 1.016) hide) (exclude_from_sim no) (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27))))
    (property "Value" "OPAMP" (at 0 -5.08 0) (effects (font (size 1.27 1.27))))
    (property "ki_keywords" "amplifier" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "ki_description" "Dual op-amp" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (symbol "OPAMP_0_1" (polyline (pts (xy -5.08 5.08) (xy 5.08 0) (xy -5.08 -5.08) (xy -5.08 5.08)) (stroke (width 0.254) (type default)) (fill (type background))))
    (symbol "OPAMP_1_1"
      (text "A" (at 0 0 900) (effects (font (size 1 1))))
      (pin output line (at 7.62 0 180) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin input line (at -7.62 2.54 0) (length 2.54) (name "+" (effects (font (size 1.27 1.27)))) (number "3" (effects (font (size 1.27 1.27))))
        (alternate "ALT" input inverted)))
    (symbol "OPAMP_1_2" (pin output inverted (at 7.62 0 180) (length 2.54) (name "~") (number "1")))
    (symbol "OPAMP_2_1"
      (pin output line (at 7.62 0 180) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))) (number "7" (effects (font (size 1.27 1.27))))))
    (symbol "OPAMP_3" (pin power_in line (at 0 7.62 270) (length 2.54) hide (name "V+") (number "8")))
    (embedded_fonts no))
  (symbol "OPAMP2" (extends "OPAMP") (property "Value" "OPAMP2" (at 0 0 0)))
)`;

describe("library symbol", () => {
  const lib = new KicadSymbolLib("x.kicad_sym", OPAMP);
  const opamp = lib.symbols[0];

  test("library and symbol fields", () => {
    expect([lib.version, lib.generator, lib.symbols.length]).toEqual([20241209, "kicad_symbol_editor", 2]);
    expect([opamp.name, opamp.in_bom, opamp.on_board, opamp.exclude_from_sim, opamp.in_pos_files]).toEqual([
      "OPAMP", true, true, false, true,
    ]);
    expect(opamp.pin_names).toEqual({ offset: 1.016, hide: true });
    expect(opamp.pin_numbers).toEqual({ hide: false });
    expect([...opamp.properties.keys()]).toEqual(["Reference", "Value", "ki_keywords", "ki_description"]);
    expect([opamp.description, opamp.keywords]).toEqual(["Dual op-amp", "amplifier"]);
    expect(lib.symbols[1].extends).toBe("OPAMP");
  });

  test("units and body styles", () => {
    expect(opamp.children.map((c) => [c.name, c.unit, c.style])).toEqual([
      ["OPAMP_0_1", 0, 1],
      ["OPAMP_1_1", 1, 1],
      ["OPAMP_1_2", 1, 2],
      ["OPAMP_2_1", 2, 1],
      ["OPAMP_3", 0, 0],
    ]);
    expect([...opamp.units.keys()]).toEqual([0, 1, 2]);
    expect(opamp.units.get(1)?.map((c) => c.name)).toEqual(["OPAMP_1_1", "OPAMP_1_2"]);
    expect(opamp.unit_count).toBe(2);
    expect(new LibSymbol('(symbol "X" (symbol "X_0_1") (symbol "X_1_1"))').unit_count).toBe(1);
    expect(new LibSymbol('(symbol "X")').unit_count).toBe(0);
    expect(new LibSymbol('(symbol "X_a_b")').unit).toBeNaN();
  });

  test("pins", () => {
    const out = opamp.pin_by_number("1");
    expect([out.type, out.shape, out.unit, out.length, out.at?.rotation]).toEqual(["output", "line", 1, 2.54, 180]);
    expect(opamp.pin_by_number("1", 2).shape).toBe("inverted");
    expect(opamp.pin_by_number("8").hide).toBe(true);
    const plus = opamp.pin_by_number("3");
    expect([plus.name.text, plus.number.text, plus.name.effects.font.size.x]).toEqual(["+", "3", 1.27]);
    expect(plus.alternates?.map((a) => [a.name, a.type, a.shape])).toEqual([["ALT", "input", "inverted"]]);
    const bare = opamp.pin_by_number("1", 2);
    expect(bare.name.effects.font.size).toEqual(new Vec2(1.27, 1.27));
    expect(() => opamp.pin_by_number("99")).toThrow("No pin numbered 99 on library symbol OPAMP");
  });

  test("a library text's rotation is read in tenths of a degree", () => {
    const text = opamp.children[1].drawings[0] as LibText;
    expect([text.text, text.at.rotation]).toEqual(["A", 90]);
  });

  test.each([
    { text: "(symbol X (pin_names (offset 1.016) hide))", offset: 1.016, hide: true },
    { text: "(symbol X)", offset: 0.508, hide: false },
    { text: "(symbol X (pin_names (hide yes)))", offset: 0.508, hide: true },
  ])("$text", ({ text, offset, hide }) => {
    expect(new LibSymbol(text).pin_names).toEqual({ offset, hide });
  });

  test.each([
    { text: "(symbol X (power))", scope: undefined },
    { text: "(symbol X (power global))", scope: "global" },
    { text: "(symbol X (power local))", scope: "local" },
  ])("$text", ({ text, scope }) => {
    const s = new LibSymbol(text);
    expect([s.power, s.power_scope]).toEqual([true, scope]);
  });

  test.each([
    { name: "Preview:OPAMP", lib: "Preview", item: "OPAMP" },
    { name: "OPAMP", lib: "", item: "" },
    { name: "a:b:c", lib: "a", item: "b" },
  ])("names of $name", ({ name, lib, item }) => {
    const s = new LibSymbol(`(symbol "${name}")`);
    expect([s.library_name, s.library_item_name]).toEqual([lib, item]);
  });

  test("field effects", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const ref = opamp.properties.get("Reference")!;
    expect([ref.effects_present, ref.hidden]).toEqual([true, false]);
    expect(opamp.properties.get("ki_keywords")!.hidden).toBe(true);
    const value = lib.symbols[1].properties.get("Value")!;
    expect(value.effects_present).toBe(false);
    expect(value.effects).toBeUndefined();
    expect(warn.mock.calls[0].at(-1)).toBe("Couldn't determine Effects for Property Value");
    const field = new Property('(property private "F" "t" (at 1 2 90) (show_name) (do_not_autoplace) (hide yes) (effects (font (size 1 1)) hide))');
    expect([field.private, field.show_name, field.do_not_autoplace, field.hide, field.hidden]).toEqual([true, true, true, true, true]);
    expect(new Property('(property "F" "t" (hide no) (effects (font (size 1 1)) hide))').hidden).toBe(false);
  });

  test("graphics", () => {
    const s = new LibSymbol(`(symbol "G"
      (arc (start 1 0) (mid 0.7071 0.7071) (end 0 1) (stroke (width 0.1) (type dash)) (fill (type none)))
      (circle (center 0 0) (radius 2) (stroke (width 0) (type default)) (fill (type color) (color 255 0 0 1)))
      (rectangle (start -1 -1) (end 1 1) (stroke (width 0.254) (type default)) (fill (type background)))
      (bezier (pts (xy 0 0) (xy 1 1) (xy 2 1) (xy 3 0)) (stroke (width 0) (type default)) (fill (type none)))
      (text_box "box" (at 0 0 0) (size 5 2) (margins 0.1 0.2 0.3 0.4) (stroke (width 0) (type solid)) (fill (type none)) (effects (font (size 1 1))))
      (text private "hi\\n" (at 1 1 0) (effects (font (size 1 1)))))`);
    expect(s.drawings.map((d) => d.constructor.name)).toEqual(["Arc", "Circle", "Rectangle", "Bezier", "TextBox", "LibText"]);
    expect((s.drawings[0] as Arc).stroke?.type).toBe("dash");
    expect((s.drawings[0] as Arc).stroke_params.dashed_line_dash_ratio).toBe(12);
    expect(s.drawings[1]).toMatchObject({ radius: 2, fill: { type: "color" } });
    expect((s.drawings[3] as { pts: Vec2[] }).pts).toHaveLength(4);
    expect((s.drawings[4] as TextBox).margins).toEqual([0.1, 0.2, 0.3, 0.4]);
    const text = s.drawings[5] as LibText;
    expect([text.text, text.private]).toEqual(["hi", true]);
  });

  test("the legacy radius arc", () => {
    // Centre (0, 0), radius 1: stored start (0, 1), stored end (1, 0).
    const s = new LibSymbol(
      "(symbol X (arc (start 0 1) (end 1 0) (radius (at 0 0) (length 1) (angles 90 0)) (stroke (width 0) (type default)) (fill (type none))))",
    );
    const arc = s.drawings[0] as Arc;
    expect(arc.start.x).toBeCloseTo(1);
    expect(arc.start.y).toBeCloseTo(0);
    expect(arc.mid.x).toBeCloseTo(Math.SQRT1_2);
    expect(arc.mid.y).toBeCloseTo(Math.SQRT1_2);
    expect(arc.end.x).toBeCloseTo(0);
    expect(arc.end.y).toBeCloseTo(1);
    expect("radius" in arc).toBe(false);
  });
});

const SHELL = `(kicad_sch (version 20231120) (generator "quillmar") (uuid "6f3a1c92-5e1b-4d7a-9c3e-2b8f0a4d1e57") (paper "A4")
  (title_block (title "T") (comment 2 "c2"))
  (lib_symbols
    (symbol "Preview:OPAMP" (in_bom yes)
      (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27))))
      (property "ki_keywords" "amp" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
      (symbol "OPAMP_0_1" (pin power_in line (at 0 7 270) (length 2) (name "V+") (number "8")))
      (symbol "OPAMP_1_1" (pin output line (at 7 0 180) (length 2) (name "~") (number "1")))
      (symbol "OPAMP_2_1" (pin output line (at 7 0 180) (length 2) (name "~") (number "7")))))
  (symbol (lib_id "Preview:OPAMP") (at 100 50 0) (mirror x y) (unit 2) (in_bom no) (on_board yes) (dnp yes)
    (uuid "aaaa-1")
    (property "Reference" "U1" (at 100 45 0))
    (property "Value" "\${Value}" (at 100 55 0))
    (property "Footprint" "Package_SO:SOIC-8" (at 0 0 0))
    (property "Loop1" "\${Loop2}" (at 0 0 0))
    (property "Loop2" "x\${Loop1}" (at 0 0 0))
    (property "Desc" "\${SYMBOL_KEYWORDS} \${UNIT} \${DNP} \${EXCLUDE_FROM_BOM}|\${EXCLUDE_FROM_BOARD}|\${FOOTPRINT_NAME}" (at 0 0 0))
    (pin "8" (uuid "p8")) (pin "1" (uuid "p1")) (pin "7" (uuid "p7")))
  (wire (pts (xy 0 0) (xy 1 1)))
)`;

describe("schematic", () => {
  test("the empty preview shell", () => {
    const sch = new KicadSch("shell.kicad_sch", '(kicad_sch (version 20231120) (generator "quillmar") (uuid "6f3a") (paper "A4"))');
    expect([sch.version, sch.paper?.width, sch.paper?.height, sch.uuid, sch.lib_symbols, sch.symbols.size]).toEqual([
      20231120, 297, 210, "6f3a", undefined, 0,
    ]);
    expect(sch.embedded_fonts).toBeUndefined();
  });

  test("a placed symbol", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const sch = new KicadSch("a.kicad_sch", SHELL);
    const sym = [...sch.symbols.values()][0];
    expect([...sch.items()]).toEqual([sym]);
    expect(sym.lib_symbol?.name).toBe("Preview:OPAMP");
    expect([sym.mirror, sym.unit, sym.in_bom, sym.on_board, sym.dnp, sym.in_pos_files]).toEqual(["x y", 2, false, true, true, true]);
    expect([sym.reference, sym.value, sym.footprint, sym.unit_suffix]).toEqual(["U1", "${Value}", "Package_SO:SOIC-8", "B"]);
    expect(sym.unit_pins.map((p) => p.number)).toEqual(["8", "7"]);
    expect(sym.pins[0].definition.name.text).toBe("V+");
    expect(sym.pins.map((p) => p.unit)).toEqual([0, 1, 2]);

    // Self-referencing and mutually referencing fields give text, not an exception.
    expect(sym.properties.get("Value")!.shown_text).toBe("${Value}");
    expect(sym.properties.get("Loop1")!.shown_text).toBe("x${Loop2}");
    expect(sym.properties.get("Desc")!.shown_text).toBe("amp B DNP Excluded from BOM||SOIC-8");
    const r = (n: string) => sym.resolve_text_var(n);
    expect(["REFERENCE", "FOOTPRINT_LIBRARY", "SYMBOL_LIBRARY", "SYMBOL_NAME", "DATASHEET", "TITLE", "COMMENT2", "FILENAME", "KICAD_VERSION"].map(r)).toEqual([
      "U1", "Package_SO", "Preview", "OPAMP", "", "T", "c2", "a.kicad_sch", "Quillmar Schematic Editor Alpha",
    ]);
    expect(sch.resolve_text_var("aaaa-1:REFERENCE")).toBe("U1");
    expect(sch.resolve_text_var("aaaa-1:Footprint")).toBe("Package_SO:SOIC-8");
    expect(sch.resolve_text_var("nope:Value")).toBeUndefined();
    // Cache entries resolve through the document.
    expect(sym.lib_symbol?.resolve_text_var("TITLE")).toBe("T");
  });

  test("a Value that refers to itself through VALUE shows its raw text", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const sym = new SchematicSymbol('(symbol (property "Value" "\${VALUE}" (at 0 0 0)) (property "Reference" "\${REFERENCE}?" (at 0 0 0)))');
    expect(sym.properties.get("Value")!.shown_text).toBe("\${VALUE}");
    expect(sym.properties.get("Reference")!.shown_text).toBe("\${REFERENCE}??");
    expect(sym.resolve_text_var("VALUE")).toBe("\${VALUE}");
  });

  test("placed symbol defaults and a symbol without fields", () => {
    const sym = new SchematicSymbol('(symbol (lib_id "L:X") (at 1 2 90) (unit 1))');
    expect([sym.in_bom, sym.on_board, sym.exclude_from_sim, sym.in_pos_files, sym.dnp]).toEqual([false, false, false, true, false]);
    expect([sym.reference, sym.resolve_text_var("REFERENCE"), sym.resolve_text_var("EXCLUDE_FROM_BOM"), sym.resolve_text_var("DNP")]).toEqual([
      "?", "?", "Excluded from BOM", "",
    ]);
    expect(new SchematicSymbol("(symbol (mirror y))").mirror).toBe("y");
    expect(sym.properties.size).toBe(0);
    const field = new SchematicSymbol('(symbol (property "Value" "v" (at 0 0 0)))').properties.get("Value")!;
    expect(field.effects_present).toBe(false);
    expect(field.effects).toBe(field.effects);
  });

  test.each([
    { unit: 1, count: 1, suffix: "" },
    { unit: 0, count: 3, suffix: "" },
    { unit: 2, count: 3, suffix: "B" },
    { unit: 26, count: 30, suffix: "Z" },
    { unit: 27, count: 30, suffix: "AA" },
    { unit: 52, count: 60, suffix: "AZ" },
    { unit: 53, count: 60, suffix: "BA" },
  ])("unit $unit of $count gives '$suffix'", ({ unit, count, suffix }) => {
    const children = Array.from({ length: count }, (_, i) => `(symbol "X_${i + 1}_1")`).join(" ");
    const sch = new KicadSch("s", `(kicad_sch (version 1) (lib_symbols (symbol "L:X" ${children})) (symbol (lib_id "L:X") (unit ${unit}) (uuid "u")))`);
    expect(sch.symbols.get("u")!.unit_suffix).toBe(suffix);
  });

  test("symbols keep their first position when a UUID repeats", () => {
    const sch = new KicadSch("s", '(kicad_sch (version 1) (symbol (uuid "a") (unit 1)) (symbol (uuid "b")) (symbol (uuid "a") (unit 2)))');
    expect([...sch.symbols.keys()]).toEqual(["a", "b"]);
    expect(sch.symbols.get("a")!.unit).toBe(2);
  });
});
