// Placing a library symbol into a schematic, the way KiCad places one: the
// symbol is merged into the document's symbol cache under a "Library:Name"
// identifier, and the instance is written as KiCad text with fresh UUIDs and
// default fields taken from the library, then read back through the same
// reader that loads KiCad files. Cache copies are made the same way (written
// and read back), so no model object is ever shared between library and
// document.
import type { Color } from "../../../base/color.ts";
import type { Vec2 } from "../../../base/math/vec2.ts";
import type { At, Effects, Stroke } from "../../../kicad/common.ts";
import { KicadSch, LibSymbols, SchematicSymbol } from "../../../kicad/schematic.ts";
import {
  Arc,
  Bezier,
  Circle,
  type Fill,
  type LibDrawing,
  LibSymbol,
  LibText,
  type PinDefinition,
  Polyline,
  type Property,
  Rectangle,
  TextBox,
} from "../../../kicad/symbol-lib.ts";
import { SexprWriter } from "../../sexpr/writer.ts";

/** Fields whose names begin so stay in the cache entry and never reach an instance. */
export const LIB_ONLY_PROPERTY_PREFIX = "ki_";

const DEFAULT_PIN_NAME_OFFSET = 0.508;

export interface MakeSymbolOptions {
  /** 1-based unit; default 1. */
  unit?: number;
  /** 0, 90, 180 or 270 degrees; default 0. */
  rotation?: number;
  /** "x", "y" or "x y". */
  mirror?: string;
  /** Default: the library's Reference text followed by "?". */
  reference?: string;
  /** Default: the library's Value text. */
  value?: string;
  /** Default: the library's Footprint text. */
  footprint?: string;
}

// ---------------------------------------------------------------------------
// UUIDs

let uuid_generator: (() => string) | null = null;

/** Installs a UUID source in place of the platform's (null restores the platform's). */
export function setUuidGenerator(generator: (() => string) | null): void {
  uuid_generator = generator;
}

/** A new random version-4 UUID, lower case, 36 characters. */
export function newUuid(): string {
  if (uuid_generator) return uuid_generator();
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (typeof c?.randomUUID !== "function") {
    throw new Error("No crypto.randomUUID available — inject a generator via setUuidGenerator()");
  }
  return c.randomUUID();
}

// ---------------------------------------------------------------------------
// Writing library symbols

/** Whether a field is hidden: its own flag if written, else its effects' flag. */
export function propertyHidden(field: Property): boolean {
  if (field.hide !== undefined) return field.hide;
  if (field.effects_present) return field.effects?.hide ?? false;
  return false;
}

function writeColor(w: SexprWriter, color: Color): void {
  w.open("color")
    .integer(Math.round(color.r * 255))
    .integer(Math.round(color.g * 255))
    .integer(Math.round(color.b * 255))
    .number(color.a)
    .close();
}

/** One effects list; the effects-level hide flag is never written. */
export function writeEffects(w: SexprWriter, effects: Effects): void {
  const font = effects.font;
  w.open("effects").open("font");
  if (font.face) w.stringPair("face", font.face);
  w.open("size").number(font.size.y).number(font.size.x).close();
  if (font.line_spacing !== undefined && font.line_spacing !== 1) w.numberPair("line_spacing", font.line_spacing);
  if (font.thickness) w.numberPair("thickness", font.thickness);
  if (font.bold) w.boolPair("bold", true);
  if (font.italic) w.boolPair("italic", true);
  if (font.color && !font.color.is_transparent_black) writeColor(w, font.color);
  w.close();
  const j = effects.justify;
  if (j.horizontal !== "center" || j.vertical !== "center" || j.mirror) {
    w.open("justify");
    if (j.horizontal !== "center") w.atom(j.horizontal);
    if (j.vertical !== "center") w.atom(j.vertical);
    if (j.mirror) w.atom("mirror");
    w.close();
  }
  if (effects.href) w.stringPair("href", effects.href);
  w.close();
}

function writeDefaultEffects(w: SexprWriter): void {
  w.open("effects").open("font").open("size").number(1.27).number(1.27).close().close().close();
}

function writeAt(w: SexprWriter, x: number, y: number, rotation: number): void {
  w.open("at").number(x).number(y).number(rotation).close();
}

function writePoint(w: SexprWriter, head: string, p: Vec2): void {
  w.open(head).number(p.x).number(p.y).close();
}

function writeStroke(w: SexprWriter, stroke: Stroke | undefined): void {
  w.open("stroke").numberPair("width", stroke?.width ?? 0).open("type").atom(stroke?.type ?? "default").close();
  if (stroke?.color && !stroke.color.is_transparent_black) writeColor(w, stroke.color);
  w.close();
}

const FILL_TYPES_WITH_COLOR = new Set(["color", "hatch", "reverse_hatch", "cross_hatch"]);

function writeFill(w: SexprWriter, fill: Fill | undefined): void {
  const type = fill?.type ?? "none";
  w.open("fill").open("type").atom(type).close();
  if (FILL_TYPES_WITH_COLOR.has(type)) {
    if (fill?.color) writeColor(w, fill.color);
    else w.open("color").integer(0).integer(0).integer(0).number(0).close();
  }
  w.close();
}

function writePts(w: SexprWriter, pts: Vec2[]): void {
  w.open("pts");
  for (const p of pts) writePoint(w, "xy", p);
  w.close();
}

function writeShape(w: SexprWriter, d: LibDrawing): void {
  if (d instanceof TextBox) {
    const at = d.at;
    w.open("text_box");
    if (d.private) w.atom("private");
    w.string(d.text ?? "");
    writeAt(w, at?.position.x ?? 0, at?.position.y ?? 0, at?.rotation ?? 0);
    w.open("size").number(d.size?.x ?? 0).number(d.size?.y ?? 0).close();
    if (d.margins) {
      w.open("margins");
      // A margin that read as no number is refused by the writer, as any non-finite number is.
      for (const m of d.margins) w.number(m ?? Number.NaN);
      w.close();
    }
    writeStroke(w, d.stroke);
    writeFill(w, d.fill);
    writeEffects(w, d.effects);
    w.close();
    return;
  }
  if (d instanceof LibText) {
    w.open("text");
    if (d.private) w.atom("private");
    w.string(d.text ?? "");
    // Library texts store tenths of a degree.
    w.open("at").number(d.at.position.x).number(d.at.position.y).integer(Math.round(d.at.rotation * 10)).close();
    writeEffects(w, d.effects);
    w.close();
    return;
  }
  if (d instanceof Arc) {
    w.open("arc");
    if (d.private) w.atom("private");
    writePoint(w, "start", d.start);
    writePoint(w, "mid", d.mid);
    writePoint(w, "end", d.end);
  } else if (d instanceof Circle) {
    w.open("circle");
    if (d.private) w.atom("private");
    writePoint(w, "center", d.center);
    w.numberPair("radius", d.radius ?? 0);
  } else if (d instanceof Rectangle) {
    w.open("rectangle");
    if (d.private) w.atom("private");
    writePoint(w, "start", d.start);
    writePoint(w, "end", d.end);
  } else if (d instanceof Bezier) {
    w.open("bezier");
    if (d.private) w.atom("private");
    writePts(w, d.pts);
  } else if (d instanceof Polyline) {
    w.open("polyline");
    if (d.private) w.atom("private");
    writePts(w, d.pts);
  } else {
    throw new Error(`writeShape: unsupported shape ${(d as object).constructor.name}`);
  }
  writeStroke(w, d.stroke);
  writeFill(w, d.fill);
  if (d.uuid) w.uuid(d.uuid);
  w.close();
}

function writePinText(w: SexprWriter, head: string, text: string, effects: Effects): void {
  w.open(head)
    .string(text)
    .open("effects")
    .open("font")
    .open("size")
    .number(effects.font.size.y)
    .number(effects.font.size.x)
    .close()
    .close()
    .close()
    .close();
}

function writePin(w: SexprWriter, pin: PinDefinition): void {
  const at = pin.at;
  w.open("pin").atom(pin.type ?? "unspecified").atom(pin.shape ?? "line");
  writeAt(w, at?.position.x ?? 0, at?.position.y ?? 0, at?.rotation ?? 0);
  w.numberPair("length", pin.length ?? 0);
  if (pin.hide) w.boolPair("hide", true);
  writePinText(w, "name", pin.name.text, pin.name.effects);
  writePinText(w, "number", pin.number.text, pin.number.effects);
  for (const alt of pin.alternates ?? []) {
    w.open("alternate").string(String(alt.name ?? "")).atom(alt.type ?? "unspecified").atom(alt.shape ?? "line").close();
  }
  w.close();
}

function writeLibField(w: SexprWriter, field: Property): void {
  const at: At | undefined = field.at;
  w.open("property");
  if (field.private) w.atom("private");
  w.string(field.name ?? "").string(field.text ?? "");
  writeAt(w, at?.position.x ?? 0, at?.position.y ?? 0, at?.rotation ?? 0);
  w.boolPair("show_name", field.show_name).boolPair("do_not_autoplace", field.do_not_autoplace);
  if (propertyHidden(field)) w.boolPair("hide", true);
  if (field.effects_present) writeEffects(w, field.effects!);
  else writeDefaultEffects(w);
  w.close();
}

/** Appends one library symbol in the token order of KiCad's library cache. */
export function writeLibSymbol(w: SexprWriter, symbol: LibSymbol): void {
  const name = String(symbol.name ?? "");
  w.open("symbol").string(name);
  if (symbol.extends !== undefined) {
    w.stringPair("extends", symbol.extends);
    for (const field of symbol.properties.values()) writeLibField(w, field);
    w.boolPair("embedded_fonts", symbol.embedded_fonts).close();
    return;
  }

  if (symbol.power) {
    w.open("power");
    if (symbol.power_scope) w.atom(symbol.power_scope);
    w.close();
  }
  if (symbol.body_styles) {
    w.open("body_styles");
    for (const style of symbol.body_styles) {
      if (style === "demorgan") w.atom("demorgan");
      else w.string(String(style));
    }
    w.close();
  }
  if (symbol.pin_numbers.hide) w.open("pin_numbers").boolPair("hide", true).close();
  const offset = symbol.pin_names.offset ?? DEFAULT_PIN_NAME_OFFSET;
  if (offset !== DEFAULT_PIN_NAME_OFFSET || symbol.pin_names.hide) {
    w.open("pin_names");
    if (offset !== DEFAULT_PIN_NAME_OFFSET) w.numberPair("offset", offset);
    if (symbol.pin_names.hide) w.boolPair("hide", true);
    w.close();
  }
  w.boolPair("exclude_from_sim", symbol.exclude_from_sim)
    .boolPair("in_bom", symbol.in_bom)
    .boolPair("on_board", symbol.on_board)
    .boolPair("in_pos_files", symbol.in_pos_files)
    .boolPair("duplicate_pin_numbers_are_jumpers", symbol.duplicate_pin_numbers_are_jumpers);

  if (symbol.jumper_pin_groups) {
    w.open("jumper_pin_groups");
    for (const group of symbol.jumper_pin_groups) {
      if (!Array.isArray(group)) throw new Error(`writeLibSymbol(${name}): malformed jumper_pin_groups entry`);
      w.openAnonymous();
      for (const pin of group) w.string(String(pin));
      w.close();
    }
    w.close();
  }

  for (const field of symbol.properties.values()) writeLibField(w, field);

  for (const child of symbol.children) {
    w.open("symbol").string(String(child.name ?? ""));
    if (child.unit_name !== undefined) w.stringPair("unit_name", child.unit_name);
    for (const d of child.drawings) writeShape(w, d);
    for (const pin of child.pins) writePin(w, pin);
    w.close();
  }

  for (const d of symbol.drawings) writeShape(w, d);
  for (const pin of symbol.pins) writePin(w, pin);
  w.boolPair("embedded_fonts", symbol.embedded_fonts).close();
}

// ---------------------------------------------------------------------------
// Merging and placing

function checkLibId(libId: string): void {
  if (!libId.includes(":") || libId.startsWith(":") || libId.endsWith(":")) {
    throw new Error(`item factory: a symbol lib_id must look like "Library:Name", got "${libId}"`);
  }
}

/**
 * The document's cache entry for `libId`, created from the library symbol
 * when missing. An existing entry is returned unchanged. Fails for a
 * malformed identifier and for derived symbols; the document is then unchanged.
 */
export function mergeLibSymbol(doc: KicadSch, symbol: LibSymbol, libId: string): LibSymbol {
  checkLibId(libId);
  if (symbol.extends !== undefined) {
    throw new Error(
      `item factory: derived symbol "${String(symbol.name)}" (extends "${symbol.extends}") is not supported yet — placing derived symbols is a P1 follow-up; flatten it in the library for now`,
    );
  }
  const existing = doc.lib_symbols?.by_name(libId);
  if (existing) return existing;

  const single = new SexprWriter();
  writeLibSymbol(single, symbol);
  const copy = new LibSymbol(single.text());
  copy.name = libId;

  const entries = [...(doc.lib_symbols?.symbols ?? [])];
  const at = entries.findIndex((e) => String(e.name) > libId);
  entries.splice(at === -1 ? entries.length : at, 0, copy);

  const cache = new SexprWriter().open("lib_symbols");
  for (const entry of entries) writeLibSymbol(cache, entry);
  doc.lib_symbols = new LibSymbols(cache.close().text(), doc);

  const merged = doc.lib_symbols.by_name(libId);
  if (!merged) throw new Error(`item factory: merging "${libId}" into the document symbol cache failed`);
  return merged;
}

/**
 * A new placed symbol of `symbol` at `position` (schematic coordinates),
 * with the document as parent. The document's cache gains the entry; the
 * caller adds the instance to the document's symbols.
 */
export function makeSchematicSymbol(
  doc: KicadSch,
  symbol: LibSymbol,
  libId: string,
  position: Vec2,
  options: MakeSymbolOptions = {},
): SchematicSymbol {
  if (!Number.isFinite(position.x) || !Number.isFinite(position.y)) {
    throw new Error(
      `item factory: symbol position must have finite coordinates, got (${position.x}, ${position.y})`,
    );
  }
  const entry = mergeLibSymbol(doc, symbol, libId);

  const unit = options.unit ?? 1;
  const count = Math.max(entry.unit_count, 1);
  if (!Number.isInteger(unit) || unit < 1 || unit > count) {
    throw new Error(`item factory: unit ${unit} is out of range for "${libId}" (1..${count})`);
  }

  const w = new SexprWriter().open("symbol").stringPair("lib_id", libId);
  writeAt(w, position.x, position.y, options.rotation ?? 0);
  if (options.mirror) {
    w.open("mirror");
    for (const axis of options.mirror.split(" ").filter((a) => a !== "")) w.atom(axis);
    w.close();
  }
  w.integerPair("unit", unit)
    .boolPair("exclude_from_sim", entry.exclude_from_sim ?? false)
    .boolPair("in_bom", entry.in_bom ?? true)
    .boolPair("on_board", entry.on_board ?? true)
    .boolPair("dnp", false)
    .uuid(newUuid());

  for (const [key, field] of entry.properties) {
    // The entry was written out and read back, so a nameless field already
    // carries the empty name the library writer gives it.
    const name = key ?? "";
    if (name.startsWith(LIB_ONLY_PROPERTY_PREFIX)) continue;
    let text = field.text ?? "";
    if (name === "Reference") text = options.reference ?? `${text || "U"}?`;
    else if (name === "Value") text = options.value ?? text;
    else if (name === "Footprint") text = options.footprint ?? text;

    const offset = field.at?.position;
    w.open("property");
    if (field.private) w.atom("private");
    w.string(name).string(text);
    // Library offsets count y upwards, the sheet downwards.
    writeAt(w, position.x + (offset?.x ?? 0), position.y - (offset?.y ?? 0), field.at?.rotation ?? 0);
    if (propertyHidden(field)) w.boolPair("hide", true);
    if (field.effects_present) writeEffects(w, field.effects!);
    else writeDefaultEffects(w);
    w.close();
  }

  const pins = [...entry.pins];
  for (const child of entry.children) {
    if (child.style === 0 || child.style === 1) pins.push(...child.pins);
  }
  for (const pin of pins) w.open("pin").string(pin.number.text).uuid(newUuid()).close();

  return new SchematicSymbol(w.close().text(), doc);
}
