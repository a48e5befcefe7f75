// symbol_ndjson and the symbol library text. The parts API delivers a
// part's schematic symbol as lines of JSON arrays in units of 0.254 mm with y
// pointing down; `parseSymbolNdjson` reads them leniently into a simple
// symbol in millimetres and `symbolNdjsonToKicadSym` writes a complete KiCad
// symbol library holding that one symbol through the canvas library's
// writer, on lines of its own fixed indentation (not KiCad's layout pass,
// which the footprint text takes).
//
// What keeps server data from breaking the library: every quoted text goes
// through KiCad's string quoting (line breaks escaped, control characters
// dropped); numbers are rounded to 0.1 µm and never written in exponent
// form, so pins far from the origin stay on grid and our own reader can read
// them; pin angles snap to the four directions KiCad accepts; and the
// characters KiCad refuses in a symbol name become "_".

import { SexprWriter } from "@quillmar/canvas";
import { messageOf } from "../messageOf.ts";
import { FILE_NAME_REFUSED, importableName } from "./itemName.ts";

/** One unit of the format in millimetres. */
const UNIT_MM = 0.254;

export const SYMBOL_LIB_VERSION = 20211123;
export const SYMBOL_GENERATOR = "quillmar";
const PIN_NAME_OFFSET = 1.016;
const DEFAULT_NAME = "SYM";
const DEFAULT_DESIGNATOR = "U";
const STROKE_WIDTH = 0.254;
const TEXT_SIZE = 1.27;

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
 * A symbol name as the import hands it on: white space and "/" runs become
 * "_", and the characters a file name cannot hold (FILE_NAME_REFUSED) each
 * "_", since the import hands the name on as it hands on the footprint's
 * file name; then what the import's name rule refuses ("\", ":", control
 * characters, runs of dots, …) is mended (importableName).
 */
export function symbolItemName(name: string): string {
  return importableName(name.replace(/[\s/]+/gu, "_").replace(FILE_NAME_REFUSED, "_"));
}

function writtenName(parsedName: string, fallback: string): string {
  return symbolItemName(parsedName !== "" ? parsedName : fallback !== "" ? fallback : DEFAULT_NAME);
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

/** A pin angle snapped to the nearest of 0, 90, 180 and 270. */
export function pinAngle(rotation: number): number {
  if (!Number.isFinite(rotation)) return 0;
  const quarter = Math.round(rotation / 90) % 4;
  return ((quarter + 4) % 4) * 90;
}

/** The canvas library's writer with the symbol library's number form. */
class SymbolLibWriter extends SexprWriter {
  /** A length or coordinate in millimetres, in the form of `formatSymbolNumber`. */
  mm(value: number): this {
    return this.atom(formatSymbolNumber(value));
  }

  /** `(head X Y)` */
  point(head: string, x: number, y: number): this {
    return this.open(head).mm(x).mm(y).close();
  }

  /** `(effects (font (size 1.27 1.27)))`, with `hide` after the font when hidden. */
  effects(hidden = false): this {
    this.open("effects").open("font").point("size", TEXT_SIZE, TEXT_SIZE).close();
    if (hidden) this.atom("hide");
    return this.close();
  }

  /** `(stroke (width 0.254) (type default)) (fill (type FILL))` */
  strokeAndFill(fill: "background" | "none"): this {
    this.open("stroke").open("width").mm(STROKE_WIDTH).close().open("type").atom("default").close().close();
    return this.open("fill").open("type").atom(fill).close().close();
  }

  /** A property on three lines: name, value, id and place; its effects; its closing parenthesis. */
  property(name: string, value: string, id: number, y: number, hidden: boolean): this {
    this.lineBreak(3).open("property").string(name).string(value).integerPair("id", id);
    this.open("at").mm(0).mm(y).integer(0).close();
    return this.lineBreak(4).effects(hidden).lineBreak(3).close();
  }
}

const SOURCING_PROPERTIES: [keyof SourcingFields, string][] = [
  ["description", "Description"],
  ["manufacturer", "Manufacturer"],
  ["mpn", "MPN"],
  ["distributorLink1", "Distributor Link 1"],
  ["distributorLink2", "Distributor Link 2"],
  ["lcscPartNumber", "LCSC Part Number"],
];

function writeProperties(w: SymbolLibWriter, s: ParsedSymbol, footprint: string, fields?: SourcingFields | null): void {
  w.property("Reference", designator(s.designator), 0, -2.54, true)
    .property("Value", s.name, 1, 2.54, false)
    .property("Footprint", footprint, 2, 5.08, true)
    .property("Datasheet", fields?.datasheet ?? "", 3, 7.62, true);
  let id = 4;
  let y = 10.16;
  for (const [key, label] of SOURCING_PROPERTIES) {
    const value = fields?.[key];
    if (value === undefined || value === "") continue;
    w.property(label, value, id, y, true);
    id++;
    y += 2.54;
  }
}

/** The graphics unit: rectangles, circles, polylines, one line each, y negated. */
function writeGraphics(w: SymbolLibWriter, s: ParsedSymbol, name: string): void {
  w.lineBreak(3).open("symbol").string(name + "_0_1");
  for (const r of s.rects) {
    w.lineBreak(4).open("rectangle").point("start", r.x, -r.y).point("end", r.x + r.width, -(r.y + r.height));
    w.strokeAndFill("background").close();
  }
  for (const c of s.circles) {
    w.lineBreak(4).open("circle").point("center", c.cx, -c.cy).open("radius").mm(c.r).close();
    w.strokeAndFill("none").close();
  }
  for (const p of s.polylines) {
    w.lineBreak(4).open("polyline").open("pts");
    for (const q of p.points) w.point("xy", q.x, -q.y);
    w.close().strokeAndFill("none").close();
  }
  w.lineBreak(3).close();
}

/** The pins unit: each pin on four lines, y negated. */
function writePins(w: SymbolLibWriter, s: ParsedSymbol, name: string): void {
  w.lineBreak(3).open("symbol").string(name + "_1_1");
  for (const pin of s.pins) {
    w.lineBreak(4).open("pin").atom("unspecified").atom("line");
    w.open("at").mm(pin.x).mm(-pin.y).integer(pinAngle(pin.rotation)).close().open("length").mm(pin.length).close();
    w.lineBreak(5).open("name").string(pin.name).effects().close();
    w.lineBreak(5).open("number").string(pin.number).effects().close();
    w.lineBreak(4).close();
  }
  w.lineBreak(3).close();
}

/** The complete symbol library text of symbol_ndjson text, ending with a line feed. */
export function symbolNdjsonToKicadSym(
  ndjson: string,
  fallback = DEFAULT_NAME,
  footprint = "",
  fields?: SourcingFields | null,
): string {
  const s = parseSymbolNdjson(ndjson);
  const name = writtenName(s.name, fallback);
  const w = new SymbolLibWriter().open("kicad_symbol_lib");
  w.lineBreak(1).integerPair("version", SYMBOL_LIB_VERSION);
  w.lineBreak(1).stringPair("generator", SYMBOL_GENERATOR);
  // The symbol and all it holds sit one tab deeper than their list depth.
  w.lineBreak(2).open("symbol").string(name);
  w.open("pin_names").open("offset").mm(PIN_NAME_OFFSET).close().close().boolPair("in_bom", true).boolPair("on_board", true);
  writeProperties(w, s, footprint, fields);
  writeGraphics(w, s, name);
  writePins(w, s, name);
  w.lineBreak(2).close();
  return w.lineBreak(0).close().textInLines();
}

export const SYMBOL_PREVIEW_ERROR = "Could not render symbol: ";

/** The symbol preview's text: no footprint link, no sourcing fields; never throws. */
export function symbolPreviewText(ndjson: string, fallback = DEFAULT_NAME): { text: string | null; error: string | null } {
  try {
    return { text: symbolNdjsonToKicadSym(ndjson, fallback), error: null };
  } catch (e) {
    return { text: null, error: SYMBOL_PREVIEW_ERROR + messageOf(e) };
  }
}
