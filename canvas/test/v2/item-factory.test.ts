import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { Vec2 } from "../../src/base/index.ts";
import { KicadSch } from "../../src/kicad/schematic.ts";
import { KicadSymbolLib, LibSymbol, LibText } from "../../src/kicad/symbol-lib.ts";
import {
  makeSchematicSymbol,
  mergeLibSymbol,
  newUuid,
  setUuidGenerator,
  writeLibSymbol,
} from "../../src/v2/tools/sch/item-factory.ts";
import { SexprWriter } from "../../src/v2/sexpr/writer.ts";

const SHELL =
  '(kicad_sch (version 20231120) (generator "quillmar-preview") (uuid "9e9ce2a0-7d0e-4d6b-8e7e-000000000000") (paper "A4"))';
const AT = new Vec2(148.59, 104.14);

const LIB = `(kicad_symbol_lib (version 20241209)
  (symbol "OPAMP" (pin_names (offset 1.016)) (exclude_from_sim no) (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "OPAMP" (at 2.54 -5.08 90) (effects (font (size 1.27 1.27))))
    (property "Footprint" "" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "Datasheet" "~" (at 0 0 0) (hide yes) (effects (font (size 1.27 1.27))))
    (property "ki_keywords" "amp" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (symbol "OPAMP_0_1"
      (polyline (pts (xy -5.08 5.08) (xy 5.08 0) (xy -5.08 -5.08) (xy -5.08 5.08)) (stroke (width 0.254) (type default)) (fill (type background)))
      (pin power_in line (at 0 7.62 270) (length 2.54) (name "V+" (effects (font (size 1.27 1.27)))) (number "8" (effects (font (size 1.27 1.27))))))
    (symbol "OPAMP_1_1"
      (text "A" (at 1 2 900) (effects (font (size 1 1))))
      (pin output line (at 7.62 0 180) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27))))))
    (symbol "OPAMP_1_2"
      (pin output inverted (at 7.62 0 180) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27))))))
    (symbol "OPAMP_2_1"
      (pin output line (at 7.62 0 180) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))) (number "7" (effects (font (size 1.27 1.27))))))
    (embedded_fonts no))
  (symbol "R" (property "Reference" "" (at 0 0 0)) (property "Value" "R" (at 0 0 0))
    (pin passive line (at 0 3.81 270) (length 1.27) (name "~") (number "1")))
  (symbol "R2" (extends "R"))
)`;

let counter = 0;
beforeEach(() => {
  counter = 0;
  setUuidGenerator(() => `00000000-0000-4000-8000-${String(++counter).padStart(12, "0")}`);
});
afterEach(() => {
  setUuidGenerator(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const library = () => new KicadSymbolLib("l.kicad_sym", LIB).symbols;
const shell = () => new KicadSch("preview.kicad_sch", SHELL);

describe("placing a library symbol", () => {
  test("the cache entry and the instance", () => {
    const [opamp] = library();
    const doc = shell();
    const sym = makeSchematicSymbol(doc, opamp, "Preview:OPAMP", AT);
    doc.symbols.set(sym.uuid!, sym);

    expect(doc.lib_symbols?.symbols.map((s) => s.name)).toEqual(["Preview:OPAMP"]);
    const entry = doc.lib_symbols!.by_name("Preview:OPAMP")!;
    expect(entry).not.toBe(opamp);
    expect(entry.parent).toBe(doc);
    expect(entry.children.map((c) => c.name)).toEqual(["OPAMP_0_1", "OPAMP_1_1", "OPAMP_1_2", "OPAMP_2_1"]);
    expect(entry.pin_names.offset).toBe(1.016);
    expect(entry.properties.get("ki_keywords")?.text).toBe("amp");

    expect([sym.lib_id, sym.parent, sym.lib_symbol, sym.unit]).toEqual(["Preview:OPAMP", doc, entry, 1]);
    expect([sym.exclude_from_sim, sym.in_bom, sym.on_board, sym.dnp]).toEqual([false, true, true, false]);
    expect(sym.uuid).toBe("00000000-0000-4000-8000-000000000001");
    expect([...sym.properties.keys()]).toEqual(["Reference", "Value", "Footprint", "Datasheet"]);
    expect([sym.reference, sym.value, sym.footprint]).toEqual(["U?", "OPAMP", ""]);

    const ref = sym.properties.get("Reference")!;
    expect(ref.at?.position.x).toBeCloseTo(148.59, 10);
    expect(ref.at?.position.y).toBeCloseTo(99.06, 10);
    expect(ref.effects?.justify.horizontal).toBe("left");
    const value = sym.properties.get("Value")!;
    expect([value.at?.position.x, value.at?.position.y, value.at?.rotation]).toEqual([151.13, 109.22, 90]);
    expect(sym.properties.get("Footprint")!.hidden).toBe(true);
    expect(sym.properties.get("Datasheet")!.hidden).toBe(true);
    expect(ref.hidden).toBe(false);

    // Pins of every unit, but not of body style 2.
    expect(sym.pins.map((p) => p.number)).toEqual(["8", "1", "7"]);
    expect(sym.pins.map((p) => p.uuid)).toEqual([2, 3, 4].map((n) => `00000000-0000-4000-8000-00000000000${n}`));
    expect(sym.pins[1].definition.shape).toBe("line");
    expect(sym.unit_pins.map((p) => p.number)).toEqual(["8", "1"]);
  });

  test("options", () => {
    const [opamp] = library();
    const sym = makeSchematicSymbol(shell(), opamp, "Preview:OPAMP", AT, {
      unit: 2,
      rotation: 90,
      mirror: "x y",
      reference: "U7",
      value: "TL072",
      footprint: "Package_SO:SOIC-8",
    });
    expect([sym.unit, sym.at?.rotation, sym.mirror, sym.reference, sym.value, sym.footprint, sym.unit_suffix]).toEqual([
      2, 90, "x y", "U7", "TL072", "Package_SO:SOIC-8", "B",
    ]);
  });

  test("the output is deterministic with an injected UUID source", () => {
    const place = () => {
      counter = 0;
      const doc = shell();
      const sym = makeSchematicSymbol(doc, library()[0], "Preview:OPAMP", AT, { rotation: 90 });
      return JSON.stringify([sym.uuid, sym.pins.map((p) => p.uuid), [...sym.properties.values()].map((p) => [p.text, p.at])]);
    };
    expect(place()).toBe(place());
  });

  test("a Reference with empty text gets U?", () => {
    const [, r] = library();
    const sym = makeSchematicSymbol(shell(), r, "Lib:R", AT);
    expect(sym.reference).toBe("U?");
    // Fields without effects get the default ones.
    expect(sym.properties.get("Value")!.effects_present).toBe(true);
  });

  test("the cache is kept in name order and reused", () => {
    const [opamp, r] = library();
    const doc = shell();
    const first = mergeLibSymbol(doc, opamp, "Preview:OPAMP");
    expect(mergeLibSymbol(doc, opamp, "Preview:OPAMP")).toBe(first);
    mergeLibSymbol(doc, r, "Device:R");
    mergeLibSymbol(doc, r, "Zeta:R");
    expect(doc.lib_symbols?.symbols.map((s) => s.name)).toEqual(["Device:R", "Preview:OPAMP", "Zeta:R"]);
    // Every entry is re-read on a merge.
    expect(doc.lib_symbols?.by_name("Preview:OPAMP")).not.toBe(first);
  });

  test.each(["OPAMP", ":OPAMP", "Lib:"])("refuses the identifier %s", (id) => {
    const doc = shell();
    expect(() => makeSchematicSymbol(doc, library()[0], id, AT)).toThrow(
      `item factory: a symbol lib_id must look like "Library:Name", got "${id}"`,
    );
    expect(doc.lib_symbols).toBeUndefined();
  });

  test.each([
    { name: "unit 2 of a single-unit symbol", sym: 1, unit: 2, message: 'item factory: unit 2 is out of range for "L:X" (1..1)' },
    { name: "unit 0", sym: 0, unit: 0, message: 'item factory: unit 0 is out of range for "L:X" (1..2)' },
    { name: "unit 1.5", sym: 0, unit: 1.5, message: 'item factory: unit 1.5 is out of range for "L:X" (1..2)' },
    { name: "unit 3", sym: 0, unit: 3, message: 'item factory: unit 3 is out of range for "L:X" (1..2)' },
  ])("refuses $name", ({ sym, unit, message }) => {
    expect(() => makeSchematicSymbol(shell(), library()[sym], "L:X", AT, { unit })).toThrow(message);
  });

  test("other refusals", () => {
    const [, r, r2] = library();
    expect(makeSchematicSymbol(shell(), r, "L:R", AT, { unit: 1 }).unit).toBe(1);
    expect(() => makeSchematicSymbol(shell(), r2, "L:R2", AT)).toThrow(
      'item factory: derived symbol "R2" (extends "R") is not supported yet — placing derived symbols is a P1 follow-up; flatten it in the library for now',
    );
    expect(() => makeSchematicSymbol(shell(), r, "L:R", new Vec2(0, 0).add(new Vec2(Infinity, 0)))).toThrow(
      "item factory: symbol position must have finite coordinates, got (Infinity, 0)",
    );
  });

  test("a field whose name reads as no text is placed, and written to a library, with an empty name", () => {
    const [s] = new KicadSymbolLib(
      "n.kicad_sym",
      '(kicad_symbol_lib (symbol "N" (property 5 "x" (at 0 0 0)) (property "Value" "N" (at 0 0 0))))',
    ).symbols;
    expect([...s.properties.keys()]).toEqual([undefined, "Value"]);
    const sym = makeSchematicSymbol(shell(), s, "L:N", AT);
    expect([...sym.properties.keys()]).toEqual(["", "Value"]);
    expect(sym.properties.get("")?.text).toBe("x");
    const w = new SexprWriter();
    writeLibSymbol(w, s);
    expect(w.text()).toContain('(property "" "x"');
  });

  test("without a UUID source", () => {
    setUuidGenerator(null);
    expect(newUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    vi.stubGlobal("crypto", undefined);
    expect(() => newUuid()).toThrow("No crypto.randomUUID available — inject a generator via setUuidGenerator()");
  });
});

describe("writing library symbols", () => {
  const write = (s: LibSymbol) => {
    const w = new SexprWriter();
    writeLibSymbol(w, s);
    return w.text();
  };

  test("a text at 90 degrees is written in tenths and reads back", () => {
    const [opamp] = library();
    const text = write(opamp);
    expect(text).toContain('(text "A" (at 1 2 900 )');
    const back = new LibSymbol(text);
    expect((back.children[1].drawings[0] as LibText).at.rotation).toBe(90);
  });

  test("round trip of every field the writer keeps", () => {
    const s = new LibSymbol(`(symbol "S" (power global) (body_styles demorgan "Alt") (pin_numbers (hide yes)) (pin_names (hide yes))
      (exclude_from_sim yes) (in_bom no) (on_board no) (in_pos_files no) (duplicate_pin_numbers_are_jumpers yes)
      (jumper_pin_groups ("1" "2") ("3" "4"))
      (property private "F" "v" (at 1 2 90) (show_name yes) (do_not_autoplace yes) (hide yes)
        (effects (font (face "Arial") (size 2 1) (line_spacing 1.5) (thickness 0.2) bold italic (color 255 0 0 0.5)) (justify right bottom mirror) (href "https://x")))
      (circle (center 0 0) (radius 1) (stroke (width 0.1) (type dash) (color 0 255 0 1)) (fill (type color) (color 0 0 255 0.5)) (uuid "c"))
      (rectangle private (start 0 0) (end 1 1) (stroke (width 0) (type default)) (fill (type hatch)))
      (arc (start 1 0) (mid 0.7071 0.7071) (end 0 1) (stroke (width 0) (type default)) (fill (type none)))
      (bezier (pts (xy 0 0) (xy 1 1) (xy 2 1) (xy 3 0)) (stroke (width 0) (type default)) (fill (type none)))
      (text_box "tb" (at 1 1 0) (size 2 3) (margins 1 2 3 4) (stroke (width 0) (type default)) (fill (type none)) (effects (font (size 1 1))))
      (pin input clock (at 0 0 90) (length 2) hide (name "N" (effects (font (size 1 2)))) (number "1" (effects (font (size 1 1))))
        (alternate "A1" output line))
      (embedded_fonts yes))`);
    const back = new LibSymbol(write(s));
    expect([back.power, back.power_scope, back.body_styles, back.pin_numbers, back.pin_names]).toEqual([
      true, "global", ["demorgan", "Alt"], { hide: true }, { offset: 0.508, hide: true },
    ]);
    expect([back.exclude_from_sim, back.in_bom, back.on_board, back.in_pos_files, back.duplicate_pin_numbers_are_jumpers, back.embedded_fonts]).toEqual([
      true, false, false, false, true, true,
    ]);
    expect(back.jumper_pin_groups).toEqual([["1", "2"], ["3", "4"]]);
    const f = back.properties.get("F")!;
    expect([f.private, f.text, f.at?.rotation, f.show_name, f.do_not_autoplace, f.hidden]).toEqual([true, "v", 90, true, true, true]);
    expect(f.effects?.font).toMatchObject({ face: "Arial", line_spacing: 1.5, thickness: 0.2, bold: true, italic: true });
    expect(f.effects?.font.size).toEqual(new Vec2(1, 2));
    expect(f.effects?.font.color.to_css()).toBe("rgba(255, 0, 0, 0.5)");
    expect(f.effects?.justify).toMatchObject({ horizontal: "right", vertical: "bottom", mirror: true });
    expect(f.effects?.href).toBe("https://x");
    expect(back.drawings.map((d) => d.constructor.name)).toEqual(["Circle", "Rectangle", "Arc", "Bezier", "TextBox"]);
    expect(back.drawings[0]).toMatchObject({ radius: 1, uuid: "c", stroke: { width: 0.1, type: "dash" }, fill: { type: "color" } });
    expect(back.drawings[1]).toMatchObject({ private: true, fill: { type: "hatch" } });
    expect(back.drawings[4]).toMatchObject({ text: "tb", margins: [1, 2, 3, 4], size: new Vec2(2, 3) });
    const pin = back.pins[0];
    expect([pin.type, pin.shape, pin.hide, pin.length, pin.name.text, pin.alternates?.[0].name]).toEqual(["input", "clock", true, 2, "N", "A1"]);
    expect(pin.name.effects.font.size).toEqual(new Vec2(2, 1));
  });

  test("malformed jumper groups fail", () => {
    const s = new LibSymbol('(symbol "S" (jumper_pin_groups "1"))');
    expect(() => write(s)).toThrow("writeLibSymbol(S): malformed jumper_pin_groups entry");
  });
});
