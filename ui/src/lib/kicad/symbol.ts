// symbol_ndjson and the symbol library text. The parts API delivers a
// part's schematic symbol as lines of JSON arrays in units of 0.254 mm with y
// pointing down; `parseSymbolNdjson` reads them leniently into a simple
// symbol in millimetres and `symbolNdjsonToKicadSym` writes a complete KiCad
// symbol library holding that one symbol, line by line with a fixed
// indentation (not through the footprint writer's layout pass).
//
// What keeps server data from breaking the library: every quoted text goes
// through KiCad's string quoting (line breaks escaped, control characters
// dropped); numbers are rounded to 0.1 µm and never written in exponent
// form, so pins far from the origin stay on grid and our own reader can read
// them; pin angles snap to the four directions KiCad accepts; and the
// characters KiCad refuses in a symbol name become "_".

import { quoteString } from "@quillmar/canvas";

/** One unit of the format in millimetres. */
const UNIT_MM = 0.254;

export const SYMBOL_LIB_VERSION = 20211123;
export const SYMBOL_GENERATOR = "quillmar";
const PIN_NAME_OFFSET = 1.016;
const DEFAULT_NAME = "SYM";
const DEFAULT_DESIGNATOR = "U";
const STROKE = "(stroke (width 0.254) (type default))";
const EFFECTS = "(effects (font (size 1.27 1.27)))";

export interface SymbolRect {
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface SymbolCircle {
  cx: number;
  cy: number;
  r: number;
}
export interface SymbolPoint {
  x: number;
  y: number;
}
export interface SymbolPolyline {
  points: SymbolPoint[];
}
export interface SymbolPin {
  number: string;
  name: string;
  x: number;
  y: number;
  length: number;
  /** Degrees, as given. */
  rotation: number;
}

/** A symbol_ndjson symbol in millimetres, y down, lists in line order. */
export interface ParsedSymbol {
  name: string;
  designator: string;
  rects: SymbolRect[];
  circles: SymbolCircle[];
  polylines: SymbolPolyline[];
  pins: SymbolPin[];
}

/** Optional texts written as hidden properties of an imported symbol. */
export interface SourcingFields {
  datasheet?: string;
  description?: string;
  manufacturer?: string;
  mpn?: string;
  distributorLink1?: string;
  distributorLink2?: string;
  lcscPartNumber?: string;
}

/** A numeric item read leniently: numbers, numeric strings, null, booleans, arrays. */
function readNumber(v: unknown): number {
  if (typeof v === "object" && v !== null && !Array.isArray(v)) return NaN;
  if (typeof v === "symbol" || typeof v === "bigint" || typeof v === "function") return NaN;
  try {
    return Number(v);
  } catch {
    return NaN;
  }
}

function numberOr(v: unknown, fallback: number): number {
  const n = readNumber(v);
  return v === undefined || !Number.isFinite(n) ? fallback : n;
}

/** Item `i` of `rec` in millimetres, with a default in format units. */
function mm(rec: unknown[], i: number, fallback = 0): number {
  return numberOr(rec[i], fallback) * UNIT_MM;
}

function text(v: unknown): string {
  return v === undefined || v === null ? "" : String(v);
}

function ownerText(v: unknown): string {
  return v === undefined || v === null || v === false || v === 0 || v === "" ? "" : String(v);
}

function readLines(ndjson: string): unknown[][] {
  const records: unknown[][] = [];
  for (const raw of ndjson.trim().split("\n")) {
    const line = raw.trim();
    if (line === "") continue;
    let value: unknown;
    try {
      value = JSON.parse(line);
    } catch {
      continue;
    }
    if (Array.isArray(value) && value.length > 0) records.push(value);
  }
  return records;
}

function polyPoints(rec: unknown[]): SymbolPoint[] {
  const from = typeof rec[1] === "string" ? 2 : 1;
  const items = rec.slice(from);
  const nested = items.find((v): v is unknown[] => Array.isArray(v));
  const points: SymbolPoint[] = [];
  if (nested) {
    for (let i = 0; i + 1 < nested.length; i += 2) {
      const x = readNumber(nested[i]);
      const y = readNumber(nested[i + 1]);
      if (Number.isFinite(x) && Number.isFinite(y)) points.push({ x: x * UNIT_MM, y: y * UNIT_MM });
    }
  } else {
    for (let i = 0; i + 1 < items.length; i += 2) {
      const x = readNumber(items[i]);
      const y = readNumber(items[i + 1]);
      if (!Number.isFinite(x) || !Number.isFinite(y)) break;
      points.push({ x: x * UNIT_MM, y: y * UNIT_MM });
    }
  }
  return points;
}

/** Reads symbol_ndjson text; malformed lines and short records are dropped. */
export function parseSymbolNdjson(ndjson: string): ParsedSymbol {
  const records = readLines(ndjson);
  const symbol: ParsedSymbol = { name: "", designator: "", rects: [], circles: [], polylines: [], pins: [] };
  const pinNames = new Map<string, string>();
  const pinNumbers = new Map<string, string>();

  for (const rec of records) {
    switch (rec[0]) {
      case "PART": {
        const name = text(rec[1]);
        const dot = name.lastIndexOf(".");
        symbol.name = dot >= 0 ? name.slice(0, dot) : name;
        break;
      }
      case "ATTR": {
        if (rec.length < 5) break;
        const owner = ownerText(rec[2]);
        const key = text(rec[3]);
        const value = text(rec[4]);
        if (owner === "") {
          if (key === "Designator") symbol.designator = value;
        } else if (key === "NAME") {
          pinNames.set(owner, value);
        } else if (key === "NUMBER") {
          pinNumbers.set(owner, value);
        }
        break;
      }
      case "RECT": {
        if (rec.length < 6) break;
        const x1 = mm(rec, 2), y1 = mm(rec, 3), x2 = mm(rec, 4), y2 = mm(rec, 5);
        symbol.rects.push({ x: Math.min(x1, x2), y: Math.min(y1, y2), width: Math.abs(x2 - x1), height: Math.abs(y2 - y1) });
        break;
      }
      case "CIRCLE":
        if (rec.length < 4) break;
        symbol.circles.push({ cx: mm(rec, 2), cy: mm(rec, 3), r: mm(rec, 4, 1) });
        break;
      case "ELLIPSE":
        if (rec.length < 6) break;
        symbol.circles.push({ cx: mm(rec, 2), cy: mm(rec, 3), r: Math.max(mm(rec, 4), mm(rec, 5)) });
        break;
      case "POLY": {
        if (rec.length < 3) break;
        const points = polyPoints(rec);
        if (points.length > 0) symbol.polylines.push({ points });
        break;
      }
    }
  }

  for (const rec of records) {
    if (rec[0] !== "PIN" || rec.length < 8) continue;
    const id = text(rec[1]);
    const number = pinNumbers.get(id) ?? "";
    const name = pinNames.get(id) ?? "";
    symbol.pins.push({
      number,
      name: name === "" ? number : name,
      x: mm(rec, 4),
      y: mm(rec, 5),
      length: mm(rec, 6, 10),
      rotation: numberOr(rec[7], 0),
    });
  }
  return symbol;
}

/**
 * Characters that become "_" in a symbol name besides white space and "/":
 * those KiCad refuses in a library item name (":" also separates library and
 * item in a link), and those a file name on Windows cannot hold, since the
 * import hands the name on as it hands on the footprint's file name.
 */
const REFUSED_NAME_CHARS = /[:\\"<>*?|\u0000-\u001f\u007f]/gu;

function writtenName(parsedName: string, fallback: string): string {
  const base = parsedName !== "" ? parsedName : fallback !== "" ? fallback : DEFAULT_NAME;
  return base.replace(/[\s/]+/gu, "_").replace(REFUSED_NAME_CHARS, "_");
}

/** The name the symbol is written under: the PART name, else the fallback. */
export function symbolNdjsonName(ndjson: string, fallback = DEFAULT_NAME): string {
  return writtenName(parseSymbolNdjson(ndjson).name, fallback);
}

function designator(parsed: string): string {
  const d = (parsed === "" ? DEFAULT_DESIGNATOR : parsed).replace(/\?+$/u, "");
  return d === "" ? DEFAULT_DESIGNATOR : d;
}

/**
 * The symbol library's number form: rounded to 4 decimals (0.1 µm, KiCad's
 * schematic resolution) with halves away from zero, no trailing zeros, never
 * an exponent; values that are not finite are written 0.
 */
export function formatSymbolNumber(value: number): string {
  if (!Number.isFinite(value)) return "0";
  const abs = Math.abs(value);
  // From about 9e11 up a double holds no 4th decimal, and scaling would only
  // add error.
  const rounded = abs < 2 ** 53 / 10_000 ? Math.round(abs * 10_000) / 10_000 : abs;
  if (rounded === 0) return "0";
  // The shortest form that reads back; from 1e21 up JavaScript writes an
  // exponent, which is spelt out here.
  let text = String(rounded);
  const e = text.indexOf("e+");
  if (e >= 0) {
    const mantissa = text.slice(0, e).replace(".", "");
    const integerDigits = Number(text.slice(e + 2)) + 1;
    text = mantissa.padEnd(integerDigits, "0");
  }
  return (value < 0 ? "-" : "") + text;
}

const num = formatSymbolNumber;

/** A pin angle snapped to the nearest of 0, 90, 180 and 270. */
export function pinAngle(rotation: number): number {
  if (!Number.isFinite(rotation)) return 0;
  const quarter = Math.round(rotation / 90) % 4;
  return ((quarter + 4) % 4) * 90;
}

function property(name: string, value: string, id: number, y: number, hidden: boolean): string[] {
  return [
    `\t\t\t(property ${quoteString(name)} ${quoteString(value)} (id ${id}) (at 0 ${num(y)} 0)`,
    `\t\t\t\t(effects (font (size 1.27 1.27))${hidden ? " hide" : ""})`,
    "\t\t\t)",
  ];
}

const SOURCING_PROPERTIES: [keyof SourcingFields, string][] = [
  ["description", "Description"],
  ["manufacturer", "Manufacturer"],
  ["mpn", "MPN"],
  ["distributorLink1", "Distributor Link 1"],
  ["distributorLink2", "Distributor Link 2"],
  ["lcscPartNumber", "LCSC Part Number"],
];

/** The complete symbol library text of symbol_ndjson text, ending with a line feed. */
export function symbolNdjsonToKicadSym(
  ndjson: string,
  fallback = DEFAULT_NAME,
  footprint = "",
  fields?: SourcingFields | null,
): string {
  const s = parseSymbolNdjson(ndjson);
  const name = writtenName(s.name, fallback);
  const lines: string[] = [
    "(kicad_symbol_lib",
    `\t(version ${SYMBOL_LIB_VERSION})`,
    `\t(generator ${quoteString(SYMBOL_GENERATOR)})`,
    `\t\t(symbol ${quoteString(name)} (pin_names (offset ${num(PIN_NAME_OFFSET)})) (in_bom yes) (on_board yes)`,
    ...property("Reference", designator(s.designator), 0, -2.54, true),
    ...property("Value", s.name, 1, 2.54, false),
    ...property("Footprint", footprint, 2, 5.08, true),
    ...property("Datasheet", fields?.datasheet ?? "", 3, 7.62, true),
  ];
  let id = 4;
  let y = 10.16;
  for (const [key, label] of SOURCING_PROPERTIES) {
    const value = fields?.[key];
    if (value === undefined || value === "") continue;
    lines.push(...property(label, value, id, y, true));
    id++;
    y += 2.54;
  }

  lines.push(`\t\t\t(symbol ${quoteString(name + "_0_1")}`);
  for (const r of s.rects) {
    lines.push(
      `\t\t\t\t(rectangle (start ${num(r.x)} ${num(-r.y)}) (end ${num(r.x + r.width)} ${num(-(r.y + r.height))}) ` +
        `${STROKE} (fill (type background)))`,
    );
  }
  for (const c of s.circles) {
    lines.push(`\t\t\t\t(circle (center ${num(c.cx)} ${num(-c.cy)}) (radius ${num(c.r)}) ${STROKE} (fill (type none)))`);
  }
  for (const p of s.polylines) {
    const pts = p.points.map((q) => `(xy ${num(q.x)} ${num(-q.y)})`).join(" ");
    lines.push(`\t\t\t\t(polyline (pts ${pts}) ${STROKE} (fill (type none)))`);
  }
  lines.push("\t\t\t)");

  lines.push(`\t\t\t(symbol ${quoteString(name + "_1_1")}`);
  for (const pin of s.pins) {
    lines.push(
      `\t\t\t\t(pin unspecified line (at ${num(pin.x)} ${num(-pin.y)} ${pinAngle(pin.rotation)}) (length ${num(pin.length)})`,
      `\t\t\t\t\t(name ${quoteString(pin.name)} ${EFFECTS})`,
      `\t\t\t\t\t(number ${quoteString(pin.number)} ${EFFECTS})`,
      "\t\t\t\t)",
    );
  }
  lines.push("\t\t\t)", "\t\t)", ")");
  return lines.join("\n") + "\n";
}

export const SYMBOL_PREVIEW_ERROR = "Could not render symbol: ";

/** The symbol preview's text: no footprint link, no sourcing fields; never throws. */
export function symbolPreviewText(ndjson: string, fallback = DEFAULT_NAME): { text: string | null; error: string | null } {
  try {
    return { text: symbolNdjsonToKicadSym(ndjson, fallback), error: null };
  } catch (e) {
    return { text: null, error: SYMBOL_PREVIEW_ERROR + (e instanceof Error ? e.message : String(e)) };
  }
}
