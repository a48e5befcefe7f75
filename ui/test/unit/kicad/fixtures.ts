// Small qmfp and symbol_ndjson documents shared by the converter tests.

/** The DEMO footprint: one oval through-hole pad, a silk arc, a reference. */
export function demoQmfp(): Record<string, unknown> {
  return {
    name: "DEMO",
    pads: [
      {
        number: "1",
        type: "thru_hole",
        shape: "oval",
        at: { x: 0, y: 0 },
        rotation: 90,
        size: { w: 1.7, h: 2.2 },
        drill: { shape: "oblong", w: 1, h: 1.5, offset: { x: 0, y: 0.1 } },
        layers: ["copper.all", "mask.front", "mask.back"],
      },
    ],
    shapes: [{ kind: "arc", layer: "silk.front", start: { x: 1, y: 0 }, end: { x: 0, y: 1 }, angle: 90, width: 0.12 }],
    texts: [{ role: "reference", text: "REF**", at: { x: 0, y: -2 }, layer: "silk.front", size: 1, thickness: 0.15 }],
    attributes: { throughHole: true },
  };
}

export const DEMO_KICAD_MOD = [
  '(footprint "DEMO"',
  "\t(version 20241229)",
  '\t(generator "quillmar-ipc-wizard")',
  '\t(generator_version "9.0")',
  '\t(layer "F.Cu")',
  '\t(property "Reference" "REF**"',
  "\t\t(at 0 -2 0)",
  '\t\t(layer "F.SilkS")',
  "\t\t(effects",
  "\t\t\t(font",
  "\t\t\t\t(size 1 1)",
  "\t\t\t\t(thickness 0.15)",
  "\t\t\t)",
  "\t\t)",
  "\t)",
  "\t(attr through_hole)",
  "\t(fp_arc",
  "\t\t(start 1 0)",
  "\t\t(mid 0.707107 0.707107)",
  "\t\t(end 0 1)",
  "\t\t(stroke",
  "\t\t\t(width 0.12)",
  "\t\t\t(type solid)",
  "\t\t)",
  '\t\t(layer "F.SilkS")',
  "\t)",
  '\t(pad "1" thru_hole oval',
  "\t\t(at 0 0 90)",
  "\t\t(size 1.7 2.2)",
  "\t\t(drill oval 1 1.5",
  "\t\t\t(offset 0 0.1)",
  "\t\t)",
  '\t\t(layers "*.Cu" "*.Mask")',
  "\t)",
  "\t(embedded_fonts no)",
  ")",
  "",
].join("\n");

/** An empty but valid qmfp document with the given name. */
export function emptyQmfp(name = "EMPTY"): Record<string, unknown> {
  return { name, pads: [], shapes: [], texts: [] };
}

/** A valid smd pad, overridable member by member. */
export function smdPad(over: Record<string, unknown> = {}): Record<string, unknown> {
  return { number: "1", type: "smd", shape: "rect", at: { x: 0, y: 0 }, size: { w: 1, h: 1 }, layers: ["copper.front"], ...over };
}

export const NE555_NDJSON = [
  '["PART","NE555DR.1"]',
  '["ATTR","a1","","Designator","U?"]',
  '["RECT","r1",-20,-30,20,30]',
  '["PIN","p1",0,0,-30,-10,10,0]',
  '["ATTR","a2","p1","NAME","TRIG"]',
  '["ATTR","a3","p1","NUMBER","2"]',
].join("\n");

export const NE555_KICAD_SYM = [
  "(kicad_symbol_lib",
  "\t(version 20211123)",
  '\t(generator "quillmar")',
  '\t\t(symbol "NE555DR" (pin_names (offset 1.016)) (in_bom yes) (on_board yes)',
  '\t\t\t(property "Reference" "U" (id 0) (at 0 -2.54 0)',
  "\t\t\t\t(effects (font (size 1.27 1.27)) hide)",
  "\t\t\t)",
  '\t\t\t(property "Value" "NE555DR" (id 1) (at 0 2.54 0)',
  "\t\t\t\t(effects (font (size 1.27 1.27)))",
  "\t\t\t)",
  '\t\t\t(property "Footprint" "" (id 2) (at 0 5.08 0)',
  "\t\t\t\t(effects (font (size 1.27 1.27)) hide)",
  "\t\t\t)",
  '\t\t\t(property "Datasheet" "" (id 3) (at 0 7.62 0)',
  "\t\t\t\t(effects (font (size 1.27 1.27)) hide)",
  "\t\t\t)",
  '\t\t\t(symbol "NE555DR_0_1"',
  "\t\t\t\t(rectangle (start -5.08 7.62) (end 5.08 -7.62) (stroke (width 0.254) (type default)) (fill (type background)))",
  "\t\t\t)",
  '\t\t\t(symbol "NE555DR_1_1"',
  "\t\t\t\t(pin unspecified line (at -7.62 2.54 0) (length 2.54)",
  '\t\t\t\t\t(name "TRIG" (effects (font (size 1.27 1.27))))',
  '\t\t\t\t\t(number "2" (effects (font (size 1.27 1.27))))',
  "\t\t\t\t)",
  "\t\t\t)",
  "\t\t)",
  ")",
  "",
].join("\n");
