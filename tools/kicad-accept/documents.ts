// The fixed set of part documents that the acceptance run converts and hands
// to KiCad: realistic footprints (chip, SOT, SOIC, QFN with exposed pad, QFP,
// DIP, pin header, custom pads, mounting holes) and symbols, plus hostile
// ones (control characters, quotes, ":" and "/" in names, huge and tiny
// numbers, odd pin angles, odd arcs) that must still give files KiCad loads.

type Point = { x: number; y: number };
type Doc = Record<string, unknown>;

export interface FootprintDocument {
  id: string;
  doc: Doc;
}

export interface SymbolDocument {
  id: string;
  ndjson: string;
}

const pt = (x: number, y: number): Point => ({ x, y });

function smd(number: string, x: number, y: number, w: number, h: number, extra: Doc = {}): Doc {
  return {
    number, type: "smd", shape: "roundrect", roundrectRatio: 0.25, at: pt(x, y), size: { w, h },
    layers: ["copper.front", "mask.front", "paste.front"], ...extra,
  };
}

function tht(number: string, x: number, y: number, size: number, drill: number, extra: Doc = {}): Doc {
  return {
    number, type: "thru_hole", shape: number === "1" ? "rect" : "circle", at: pt(x, y), size: { w: size, h: size },
    drill: { shape: "circle", w: drill, h: drill }, layers: ["copper.all", "mask.front", "mask.back"], ...extra,
  };
}

function box(layer: string, w: number, h: number, width: number): Doc {
  return { kind: "rect", layer, start: pt(-w / 2, -h / 2), end: pt(w / 2, h / 2), width };
}

function refValue(name: string, y: number): Doc[] {
  return [
    { role: "reference", text: "REF**", at: pt(0, -y), layer: "silk.front", size: 1, thickness: 0.15 },
    { role: "value", text: name, at: pt(0, y), layer: "fab.front", size: 1, thickness: 0.15 },
    { role: "user", text: "${REFERENCE}", at: pt(0, 0), layer: "fab.front", size: 0.5, thickness: 0.08 },
  ];
}

function dualRow(prefix: string, count: number, pitch: number, span: number, w: number, h: number): Doc[] {
  const pads: Doc[] = [];
  const half = count / 2;
  for (let i = 0; i < count; i++) {
    const side = i < half ? -1 : 1;
    const k = i < half ? i : count - 1 - i;
    pads.push(smd(`${prefix}${i + 1}`, (side * span) / 2, (k - (half - 1) / 2) * pitch, w, h));
  }
  return pads;
}

function quad(count: number, pitch: number, span: number, w: number, h: number): Doc[] {
  const perSide = count / 4;
  const pads: Doc[] = [];
  for (let side = 0; side < 4; side++) {
    for (let k = 0; k < perSide; k++) {
      const off = (k - (perSide - 1) / 2) * pitch;
      const n = String(side * perSide + k + 1);
      if (side === 0) pads.push(smd(n, -span / 2, off, w, h));
      if (side === 1) pads.push(smd(n, off, span / 2, h, w));
      if (side === 2) pads.push(smd(n, span / 2, -off, w, h));
      if (side === 3) pads.push(smd(n, -off, -span / 2, h, w));
    }
  }
  return pads;
}

export function footprintDocuments(): FootprintDocument[] {
  return [
    {
      id: "R_0603",
      doc: {
        name: "R_0603_1608Metric", description: "Resistor SMD 0603 (1608 Metric)", tags: "resistor",
        pads: [smd("1", -0.825, 0, 0.8, 0.95), smd("2", 0.825, 0, 0.8, 0.95)],
        shapes: [
          { kind: "line", layer: "silk.front", start: pt(-0.237, -0.5), end: pt(0.237, -0.5), width: 0.12 },
          { kind: "line", layer: "silk.front", start: pt(-0.237, 0.5), end: pt(0.237, 0.5), width: 0.12 },
          box("fab.front", 1.6, 0.8, 0.1),
          box("courtyard.front", 2.96, 1.46, 0.05),
        ],
        texts: refValue("R_0603_1608Metric", 1.43),
        attributes: { smd: true },
      },
    },
    {
      id: "SOT-23-5",
      doc: {
        name: "SOT-23-5", description: "SOT, 5 Pin", pads: [
          smd("1", -1.1375, -0.95, 1.325, 0.6), smd("2", -1.1375, 0, 1.325, 0.6), smd("3", -1.1375, 0.95, 1.325, 0.6),
          smd("4", 1.1375, 0.95, 1.325, 0.6), smd("5", 1.1375, -0.95, 1.325, 0.6),
        ],
        shapes: [
          { kind: "polyline", layer: "fab.front", points: [pt(-0.4, -1.45), pt(0.8, -1.45), pt(0.8, 1.45), pt(-0.8, 1.45), pt(-0.8, -1.05)], closed: true, width: 0.1 },
          { kind: "polygon", layer: "silk.front", outline: [pt(-1.8, -1.5), pt(-2.04, -1.83), pt(-1.56, -1.83)] },
          box("courtyard.front", 4.1, 3.5, 0.05),
        ],
        texts: refValue("SOT-23-5", 2.4),
      },
    },
    {
      id: "SOIC-8",
      doc: {
        name: "SOIC-8_3.9x4.9mm_P1.27mm", pads: dualRow("", 8, 1.27, 4.95, 1.95, 0.6),
        shapes: [box("fab.front", 3.9, 4.9, 0.1), box("courtyard.front", 7.4, 5.4, 0.05),
          { kind: "circle", layer: "silk.front", center: pt(-2.5, -2.6), radius: 0.15, width: 0.3, fill: true }],
        texts: refValue("SOIC-8", 3.4),
      },
    },
    {
      id: "QFN-16_EP",
      doc: {
        name: "QFN-16-1EP_3x3mm_P0.5mm_EP1.7x1.7mm",
        pads: [...quad(16, 0.5, 2.9, 0.8, 0.25), smd("17", 0, 0, 1.7, 1.7, { shape: "rect", roundrectRatio: undefined, layers: ["copper.front", "mask.front"] }),
          ...[[-0.425, -0.425], [0.425, -0.425], [-0.425, 0.425], [0.425, 0.425]].map(([x, y]) =>
            ({ number: "", type: "smd", shape: "roundrect", roundrectRatio: 0.25, at: pt(x, y), size: { w: 0.68, h: 0.68 }, layers: ["paste.front"] })),
        ].map((p) => JSON.parse(JSON.stringify(p))),
        shapes: [box("fab.front", 3, 3, 0.1), box("courtyard.front", 3.6, 3.6, 0.05)],
        texts: refValue("QFN-16", 2.8),
      },
    },
    {
      id: "LQFP-48",
      doc: {
        name: "LQFP-48_7x7mm_P0.5mm", pads: quad(48, 0.5, 8.4, 1.5, 0.3),
        shapes: [
          { kind: "polyline", layer: "fab.front", points: [pt(-2.5, -3.5), pt(3.5, -3.5), pt(3.5, 3.5), pt(-3.5, 3.5), pt(-3.5, -2.5)], closed: true, width: 0.1 },
          { kind: "arc", layer: "silk.front", start: pt(-3, -4.3), end: pt(-4.3, -3), angle: -90, width: 0.12 },
        ],
        texts: refValue("LQFP-48", 5.9),
      },
    },
    {
      id: "DIP-8",
      doc: {
        name: "DIP-8_W7.62mm",
        pads: [0, 1, 2, 3].map((i) => tht(String(i + 1), 0, i * 2.54, 1.6, 0.8))
          .concat([0, 1, 2, 3].map((i) => tht(String(8 - i), 7.62, i * 2.54, 1.6, 0.8))),
        shapes: [
          { kind: "arc", layer: "silk.front", start: pt(2.81, -1.33), end: pt(4.81, -1.33), angle: -180, width: 0.12 },
          { kind: "rect", layer: "fab.front", start: pt(0.635, -1.27), end: pt(6.985, 8.89), width: 0.1 },
        ],
        texts: refValue("DIP-8_W7.62mm", 10.5),
        attributes: { throughHole: true },
      },
    },
    {
      id: "PinHeader_2x05",
      doc: {
        name: "PinHeader_2x05_P2.54mm_Vertical",
        pads: Array.from({ length: 10 }, (_, i) => ({
          number: String(i + 1), type: "thru_hole", shape: i === 0 ? "rect" : "oval", at: pt((i % 2) * 2.54, Math.floor(i / 2) * 2.54),
          size: { w: 1.7, h: 1.7 }, drill: { shape: "circle", w: 1, h: 1 }, layers: ["copper.all", "mask.front", "mask.back"],
        })),
        shapes: [box("silk.front", 5.2, 12.8, 0.12)],
        texts: refValue("PinHeader_2x05", 12.5),
        attributes: { throughHole: true },
      },
    },
    {
      id: "Oblong_THT",
      doc: {
        name: "Jack_DC_Oblong",
        pads: [
          { number: "1", type: "thru_hole", shape: "oval", at: pt(0, 0), rotation: 90, size: { w: 1.7, h: 3.5 },
            drill: { shape: "oblong", w: 1, h: 2.8, offset: pt(0, 0.1) }, layers: ["copper.all", "mask.front", "mask.back"] },
          { number: "2", type: "thru_hole", shape: "oval", at: pt(-6, 0), size: { w: 2, h: 2 },
            drill: { shape: "oblong", w: 1.2, h: 1.2 }, layers: ["copper.all", "mask.front", "mask.back"] },
          { number: "", type: "np_thru_hole", shape: "circle", at: pt(-3, 4), size: { w: 1.6, h: 1.6 },
            drill: { shape: "circle", w: 1.6, h: 1.6 }, layers: ["copper.all", "mask.front", "mask.back"] },
        ],
        shapes: [{ kind: "circle", layer: "courtyard.front", center: pt(-3, 0), radius: 7, width: 0.05 }],
        texts: refValue("Jack_DC", 8),
        attributes: { throughHole: true },
      },
    },
    {
      id: "MountingHole_M3",
      doc: {
        name: "MountingHole_3.2mm_M3_Pad",
        pads: [tht("1", 0, 0, 6, 3.2, { shape: "circle" })],
        shapes: [{ kind: "circle", layer: "courtyard.front", center: pt(0, 0), radius: 3.45, width: 0.05 },
          { kind: "circle", layer: "edge", center: pt(0, 0), radius: 3.2, width: 0.05 }],
        texts: refValue("MountingHole_M3", 4.2),
        attributes: { throughHole: true },
      },
    },
    {
      id: "Custom_Pad",
      doc: {
        name: "Antenna_Custom",
        pads: [
          { number: "1", type: "smd", shape: "custom", at: pt(0, 0), size: { w: 0.5, h: 0.5 }, layers: ["copper.front", "mask.front"],
            polygon: [pt(-0.25, -0.25), pt(3, -0.25), pt(3, 0.25), pt(0.25, 0.25), pt(0.25, 2), pt(-0.25, 2)] },
          { number: "2", type: "smd", shape: "rect", at: pt(5, 0), rotation: 45, size: { w: 1, h: 0.5 }, layers: ["copper.back", "mask.back", "paste.back"] },
        ],
        shapes: [
          { kind: "polygon", layer: "copper.front", outline: [pt(4, 1), pt(6, 1), pt(6, 3), pt(4, 3)], holes: [] },
          { kind: "line", layer: "doc", start: pt(0, 0), end: pt(1, 1), width: 0.1 },
          { kind: "polyline", layer: "silk.back", points: [pt(0, 3), pt(1, 3)], width: 0.12 },
        ],
        texts: [...refValue("Antenna", 3), { role: "doc", text: "hidden", at: pt(0, 0), layer: "fab.front", size: 1, thickness: 0.1 }],
      },
    },
    {
      id: "Arcs",
      doc: {
        name: "Arc_Test",
        pads: [],
        shapes: [
          { kind: "arc", layer: "silk.front", start: pt(1, 0), end: pt(0, 1), angle: 90, width: 0.12 },
          { kind: "arc", layer: "silk.front", start: pt(1, 0), end: pt(0, 1), angle: -90, width: 0.12 },
          { kind: "arc", layer: "silk.front", start: pt(-1, 0), end: pt(1, 0), angle: 180, width: 0.12 },
          { kind: "arc", layer: "silk.front", start: pt(1, 0), end: pt(0, -1), angle: 270, width: 0.12 },
          { kind: "arc", layer: "silk.front", start: pt(1, 0), end: pt(1, 0.001), angle: 359.9, width: 0.12 },
          { kind: "arc", layer: "silk.front", start: pt(0, 0), end: pt(5, 0), angle: 0.0000005, width: 0.12 },
          { kind: "arc", layer: "silk.front", start: pt(2, 2), end: pt(2, 2), angle: 45, width: 0.12 },
          { kind: "arc", layer: "fab.back", start: pt(0, 0), end: pt(10, 0), angle: 0.01, width: 0.1 },
        ],
        texts: refValue("Arc_Test", 3),
      },
    },
    {
      id: "Empty",
      doc: { name: "Empty", pads: [], shapes: [], texts: [] },
    },
    {
      id: "Hostile_Texts",
      doc: {
        name: 'Bad"Name\\With\nBreak\u0000Nul:Colon/Slash',
        description: "multi\nline\r\ndescription with (parentheses) and \"quotes\"\u0007",
        tags: "tab\there",
        pads: [smd(') (pad "2"', 0, 0, 1, 1), smd("Ä".repeat(40), 2, 0, 1, 1), smd("😀", 4, 0, 1, 1)],
        shapes: [],
        texts: [
          { role: "reference", text: "RE\u0000F**", at: pt(0, -2), layer: "silk.front", size: 1, thickness: 0.15 },
          { role: "user", text: "line1\nline2", at: pt(0, 2), rotation: 720.5, layer: "fab.front", size: 1, thickness: 0.15 },
        ],
      },
    },
    {
      id: "Extreme_Numbers",
      doc: {
        name: "Extreme_Numbers",
        pads: [
          smd("1", 1999.999999, -1999.999999, 0.000001, 1e-20, { rotation: 1e18, roundrectRatio: 0.5 }),
          smd("2", -0.1 - 0.2, 1 / 3, 0, 0, { rotation: -359.99999, roundrectRatio: 0 }),
          tht("3", 1e-13, -6e-17, 2, 1, { drill: { shape: "circle", w: 1, h: 1, offset: pt(0.00005, -0.000012345678912) } }),
        ],
        shapes: [{ kind: "line", layer: "silk.front", start: pt(-2000, -2000), end: pt(2000, 2000), width: 0 }],
        texts: [{ role: "value", text: "V", at: pt(1.0009765625, 0), rotation: -90, layer: "fab.front", size: 0.0001, thickness: 0 }],
      },
    },
  ];
}

const line = (...items: unknown[]): string => JSON.stringify(items);

function icSymbol(name: string, pins: [string, string][], designator = "U?"): string {
  const half = Math.ceil(pins.length / 2);
  const height = half * 10 + 10;
  const out = [line("PART", `${name}.1`), line("ATTR", "d", "", "Designator", designator), line("RECT", "r", -20, -height / 2, 20, height / 2)];
  pins.forEach(([number, pinName], i) => {
    const left = i < half;
    const k = left ? i : i - half;
    const id = `p${i}`;
    out.push(line("PIN", id, 0, 0, left ? -30 : 30, -height / 2 + 10 + k * 10, 10, left ? 0 : 180));
    out.push(line("ATTR", `n${i}`, id, "NAME", pinName), line("ATTR", `m${i}`, id, "NUMBER", number));
  });
  return out.join("\n");
}

export function symbolDocuments(): SymbolDocument[] {
  return [
    { id: "NE555DR", ndjson: icSymbol("NE555DR", [["1", "GND"], ["2", "TRIG"], ["3", "OUT"], ["4", "RESET"], ["5", "CONT"], ["6", "THR"], ["7", "DIS"], ["8", "VCC"]]) },
    {
      id: "Resistor",
      ndjson: [
        line("PART", "RC0603FR-0710KL.1"), line("ATTR", "d", "", "Designator", "R?"),
        line("RECT", "r", -4, -10, 4, 10),
        line("PIN", "1", 0, 0, 0, -20, 10, 270), line("PIN", "2", 0, 0, 0, 20, 10, 90),
        line("ATTR", "a", "1", "NUMBER", "1"), line("ATTR", "b", "2", "NUMBER", "2"),
      ].join("\n"),
    },
    {
      id: "Graphics",
      ndjson: [
        line("PART", "LED_Graphics.1"), line("ATTR", "d", "", "Designator", "D"),
        line("POLY", "tri", [-5, -5, 5, 0, -5, 5, -5, -5]), line("POLY", "bar", 5, -5, 5, 5),
        line("CIRCLE", "c", 0, 0, 12), line("ELLIPSE", "e", 20, 0, 2, 4), line("CIRCLE", "c2", 30, 0),
        line("PIN", "a", 0, 0, -20, 0, 10, 0), line("PIN", "k", 0, 0, 20, 0, 10, 180),
        line("ATTR", "1", "a", "NUMBER", "1"), line("ATTR", "2", "a", "NAME", "A"),
        line("ATTR", "3", "k", "NUMBER", "2"), line("ATTR", "4", "k", "NAME", "K"),
      ].join("\n"),
    },
    {
      id: "BigConnector",
      ndjson: icSymbol("CONN_2x60", Array.from({ length: 120 }, (_, i) => [String(i + 1), `P${i + 1}`] as [string, string]), "J?"),
    },
    {
      id: "Hostile_Symbol",
      ndjson: [
        line("PART", 'LIB:Bad"Name\\<x>|*?\nline\u0001/slash .1'),
        line("ATTR", "d", "", "Designator", 'U"\n?'),
        line("RECT", "r", -10, -10, 10, 10),
        line("PIN", "p1", 0, 0, -20, 0, 10, 45), line("PIN", "p2", 0, 0, 20, 0.0000000001, 10, 359),
        line("PIN", "p3", 0, 0, 1e-13, 20, null, -450), line("PIN", "p4", 0, 0, 0, -20, "x", 89.5),
        line("ATTR", "a", "p1", "NAME", "IN\u0000A"), line("ATTR", "b", "p1", "NUMBER", '1"'),
        line("ATTR", "c", "p2", "NAME", "OUT\r\nB"), line("ATTR", "e", "p2", "NUMBER", "2\\"),
        line("ATTR", "f", "p3", "NUMBER", "(3)"),
      ].join("\n"),
    },
    {
      id: "Malformed_Lines",
      ndjson: ["", "not json", "[]", "{}", '["RECT","short"]', line("PART", "OK_Part.9"), '["PIN","x"', "\r", line("RECT", "r", 0, 0, 10, 10)].join("\r\n"),
    },
    { id: "Blank", ndjson: "   \n\n" },
    {
      id: "Far_Pins",
      ndjson: [
        line("PART", "FAR.1"), line("RECT", "r", -410, -520, 410, 520),
        line("PIN", "p", 0, 0, -420, -520, 10, 0), line("PIN", "q", 0, 0, 420, 520.0001, 10, 180),
        line("ATTR", "a", "p", "NUMBER", "1"), line("ATTR", "b", "q", "NUMBER", "2"),
      ].join("\n"),
    },
  ];
}
