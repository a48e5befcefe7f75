// The symbol library model (.kicad_sym): `KicadSymbolLib` and its library
// symbols (`LibSymbol`) with fields, pins, unit and body-style sub-symbols and
// graphics. The same `LibSymbol` holds the copies in a schematic's symbol
// cache. Library coordinates are millimetres with y pointing up; angles in
// degrees.
import { Arc as MathArc } from "../base/math/arc.ts";
import { Color } from "../base/color.ts";
import { Vec2 } from "../base/math/vec2.ts";
import { At, Effects, EmbeddedFile, Stroke, StrokeParams } from "./common.ts";
import { P, T, type Parseable, type Parsed, type PropertyDefinition, parse_expr, parser_log, assign_fields } from "./parser.ts";
import { type TextVarResolver, expand_text_vars } from "./text-vars.ts";
import type { List } from "./tokenizer.ts";

/** KiCad's schematic defaults, converted from mils to millimetres. */
export const DefaultValues = {
  dangling_symbol_size: 0.3048,
  unselected_end_size: 0.1016,
  pin_length: 2.54,
  pinsymbol_size: 0.635,
  pinnum_size: 1.27,
  pinname_size: 1.27,
  selection_thickness: 0.0762,
  line_width: 0.1524,
  wire_width: 0.1524,
  bus_width: 0.3048,
  noconnect_size: 1.2192,
  junction_diameter: 0.9144,
  target_pin_radius: 0.381,
  sch_entry_size: 2.54,
  text_size: 1.27,
  text_offset_ratio: 0.15,
  label_size_ratio: 0.375,
  pin_name_offset: 0.508,
} as const;

/** What a field or library item can belong to: it answers text variables. */
export interface SymbolParent extends TextVarResolver {
  /** True for a symbol placed in a schematic, whose fields get default effects. */
  readonly is_placed_symbol?: boolean;
}

// ---------------------------------------------------------------------------
// Fields

/** A symbol field (`property`), of a library symbol or of a placed symbol. */
export class Property {
  private = false;
  name?: string;
  text?: string;
  id?: number;
  at?: At;
  show_name = false;
  do_not_autoplace = false;
  /** Field-level visibility (KiCad 9); absent when not written. */
  hide?: boolean;
  #effects?: Effects;

  constructor(
    expr: Parseable,
    public parent?: SymbolParent,
  ) {
    const parsed = parse_expr(
      expr,
      P.start("property"),
      P.atom("private"),
      P.positional("name", T.string),
      P.positional("text", T.string),
      P.pair("id", T.number),
      P.item("at", At),
      P.item("effects", Effects),
      P.atom("show_name"),
      P.atom("do_not_autoplace"),
      P.atom("hide"),
    );
    const { effects, ...rest } = parsed;
    assign_fields(this as Property, rest);
    this.#effects = effects;
  }

  /** Whether the text carried an (effects ...) list. */
  get effects_present(): boolean {
    return this.#effects !== undefined;
  }

  /**
   * The parsed effects. Without them, a field of a placed symbol gets fresh
   * default effects (kept from then on); any other field warns and gives nothing.
   */
  get effects(): Effects | undefined {
    if (this.#effects) return this.#effects;
    if (this.parent?.is_placed_symbol) {
      this.#effects = new Effects();
      return this.#effects;
    }
    parser_log.warn(`Couldn't determine Effects for Property ${this.name}`);
    return undefined;
  }

  set effects(e: Effects | undefined) {
    this.#effects = e;
  }

  /** Hidden by the field-level flag, or when that is absent by the effects' legacy flag. */
  get hidden(): boolean {
    if (this.hide !== undefined) return this.hide;
    return this.#effects?.hide ?? false;
  }

  get shown_text(): string {
    return expand_text_vars(this.text ?? "", this.parent);
  }
}

// ---------------------------------------------------------------------------
// Pins

export interface PinText {
  text: string;
  effects: Effects;
}

export class PinAlternate {
  name?: unknown;
  type?: string;
  shape?: string;

  constructor(expr: Parseable) {
    assign_fields(
      this as PinAlternate,
      parse_expr(
        expr,
        P.start("alternate"),
        P.positional("name"),
        P.positional("type", T.string),
        P.positional("shape", T.string),
      ),
    );
  }
}

/** A library pin: its end point and direction (`at`), length, name and number. */
export class PinDefinition {
  /** Electrical type: input, output, passive, power_in, … */
  type?: string;
  /** Graphic style: line, inverted, clock, … */
  shape?: string;
  hide = false;
  at?: At;
  length?: number;
  name: PinText = { text: "", effects: new Effects() };
  number: PinText = { text: "", effects: new Effects() };
  alternates?: PinAlternate[];

  constructor(
    expr: Parseable,
    public parent?: LibSymbol,
  ) {
    const pin_text = <N extends string>(name: N, start: PinText) =>
      P.object(name, start, P.positional("text", T.string), P.item("effects", Effects));
    assign_fields(
      this as PinDefinition,
      parse_expr(
        expr,
        P.start("pin"),
        P.positional("type", T.string),
        P.positional("shape", T.string),
        P.atom("hide"),
        P.item("at", At),
        P.pair("length", T.number),
        pin_text("name", this.name),
        pin_text("number", this.number),
        P.collection("alternates", "alternate", T.item(PinAlternate)),
      ),
    );
  }

  /** The unit of the symbol that holds the pin. */
  get unit(): number {
    return this.parent?.unit ?? 0;
  }
}

// ---------------------------------------------------------------------------
// Graphics

export class Fill {
  type?: string;
  color?: Color;

  constructor(expr: Parseable) {
    assign_fields(this as Fill, parse_expr(expr, P.start("fill"), P.pair("type", T.string), P.color()));
  }
}

/** The base of library graphics. */
export abstract class GraphicItem {
  parent?: LibSymbol;
  private = false;
  stroke?: Stroke;
  fill?: Fill;
  uuid?: string;

  constructor(parent?: LibSymbol) {
    this.parent = parent;
  }

  static common_expr_defs() {
    return [P.atom("private"), P.item("stroke", Stroke), P.item("fill", Fill), P.pair("uuid", T.string)];
  }

  /** Parses by the head token, the given definitions and the shared ones; the caller assigns the fields. */
  protected read<D extends PropertyDefinition<string, unknown>[]>(expr: Parseable, head: string, ...defs: D) {
    return parse_expr(expr, P.start(head), ...defs, ...GraphicItem.common_expr_defs());
  }

  get stroke_params(): StrokeParams {
    return new StrokeParams(this.stroke ?? Stroke.default_value(), 3, 12);
  }
}

export class Arc extends GraphicItem {
  start!: Vec2;
  mid!: Vec2;
  end!: Vec2;

  constructor(expr: Parseable, parent?: LibSymbol) {
    super(parent);
    const parsed = this.read(
      expr,
      "arc",
      P.vec2("start"),
      P.vec2("mid"),
      P.vec2("end"),
      P.object("radius", null, P.vec2("at"), P.pair("length", T.number), P.vec2("angles")),
    );
    // The radius only says how to read the older form's points; it is no field.
    const { radius, ...fields } = parsed;
    assign_fields(this as Arc, fields);
    if (radius?.length && radius.at) {
      // KiCad 5: centre, radius and angles; start and end are taken from the ends.
      const arc = MathArc.from_center_start_end(radius.at, this.end, this.start, 1);
      if (arc.arc_angle.degrees > 180) [arc.start_angle, arc.end_angle] = [arc.end_angle, arc.start_angle];
      this.start = arc.start_point;
      this.mid = arc.mid_point;
      this.end = arc.end_point;
    }
  }
}

export class Bezier extends GraphicItem {
  /** Start, two control points, end. */
  pts: Vec2[] = [];

  constructor(expr: Parseable, parent?: LibSymbol) {
    super(parent);
    assign_fields(this as Bezier, this.read(expr, "bezier", P.list("pts", T.vec2)));
  }
}

export class Circle extends GraphicItem {
  center!: Vec2;
  radius = 0;

  constructor(expr: Parseable, parent?: LibSymbol) {
    super(parent);
    assign_fields(this as Circle, this.read(expr, "circle", P.vec2("center"), P.pair("radius", T.number)));
  }
}

export class Polyline extends GraphicItem {
  pts: Vec2[] = [];

  constructor(expr: Parseable, parent?: LibSymbol) {
    super(parent);
    assign_fields(this as Polyline, this.read(expr, "polyline", P.list("pts", T.vec2)));
  }
}

export class Rectangle extends GraphicItem {
  start!: Vec2;
  end!: Vec2;

  constructor(expr: Parseable, parent?: LibSymbol) {
    super(parent);
    assign_fields(this as Rectangle, this.read(expr, "rectangle", P.vec2("start"), P.vec2("end")));
  }
}

/** A free text. */
export class Text {
  parent?: LibSymbol;
  private = false;
  text = "";
  exclude_from_sim?: boolean;
  at = new At();
  effects = new Effects();
  uuid?: string;

  constructor(expr: Parseable, parent?: LibSymbol) {
    this.parent = parent;
    assign_fields(
      this as Text,
      parse_expr(
        expr,
        P.start("text"),
        P.atom("private"),
        P.positional("text", T.string),
        P.pair("exclude_from_sim", T.boolean),
        P.item("at", At),
        P.item("effects", Effects),
        P.pair("uuid", T.string),
      ),
    );
    if (this.text?.endsWith("\n")) this.text = this.text.slice(0, -1);
  }

  get shown_text(): string {
    return expand_text_vars(this.text ?? "", this.parent);
  }
}

/** A text inside a library symbol; the file stores its rotation in tenths of a degree. */
export class LibText extends Text {
  constructor(expr: Parseable, parent?: LibSymbol) {
    super(expr, parent);
    if (parent) {
      this.at = this.at.copy();
      this.at.rotation /= 10;
    }
  }
}

export class TextBox extends GraphicItem {
  text = "";
  exclude_from_sim?: boolean;
  at?: At;
  size?: Vec2;
  /** Left, top, right, bottom (KiCad 8); a text among them reads as undefined. */
  margins?: (number | undefined)[];
  effects = new Effects();

  constructor(expr: Parseable, parent?: LibSymbol) {
    super(parent);
    assign_fields(
      this as TextBox,
      this.read(
        expr,
        "text_box",
        P.positional("text", T.string),
        P.pair("exclude_from_sim", T.boolean),
        P.item("at", At),
        P.vec2("size"),
        P.list("margins", T.number),
        P.item("effects", Effects),
      ),
    );
  }

  get shown_text(): string {
    return expand_text_vars(this.text ?? "", this.parent);
  }
}

export type LibDrawing = Arc | Bezier | Circle | Polyline | Rectangle | LibText | TextBox;

// ---------------------------------------------------------------------------
// Symbols

export class LibSymbol implements SymbolParent {
  name?: unknown;
  power = false;
  power_scope?: "global" | "local";
  extends?: string;
  unit_name?: string;
  body_styles?: unknown[];
  jumper_pin_groups?: unknown[];
  pin_numbers: { hide?: boolean } = { hide: false };
  pin_names: { offset?: number; hide?: boolean } = { offset: DefaultValues.pin_name_offset, hide: false };
  in_bom = true;
  on_board = true;
  exclude_from_sim = false;
  in_pos_files = true;
  duplicate_pin_numbers_are_jumpers = false;
  /** By name; a field without one is kept under undefined. */
  properties: Map<string | undefined, Property> = new Map();
  pins: PinDefinition[] = [];
  children: LibSymbol[] = [];
  drawings: LibDrawing[] = [];
  embedded_fonts = false;
  embedded_files: EmbeddedFile[] = [];

  /** Own pins by number. */
  #pins_by_number = new Map<string, PinDefinition>();
  /** Sub-symbols by unit number, in child order. */
  units = new Map<number, LibSymbol[]>();

  constructor(
    expr: Parseable,
    public parent?: SymbolParent,
  ) {
    const items_after_head = (_obj: Parsed, _name: string, e: List) => e.slice(1);
    const { power, ...fields } = parse_expr(
      expr,
      P.start("symbol"),
      P.positional("name"),
      // (power), or (power global) / (power local); a later list keeps an earlier scope.
      P.expr("power", (obj, _name, e): { scope?: "global" | "local" } => ({
        scope: Array.isArray(e) && (e[1] === "global" || e[1] === "local") ? e[1] : obj.power?.scope,
      })),
      P.pair("extends", T.string),
      P.pair("unit_name", T.string),
      P.expr("body_styles", items_after_head),
      P.expr("jumper_pin_groups", items_after_head),
      P.object("pin_numbers", this.pin_numbers, P.atom("hide")),
      P.object("pin_names", this.pin_names, P.pair("offset", T.number), P.atom("hide")),
      P.pair("in_bom", T.boolean),
      P.pair("on_board", T.boolean),
      P.pair("exclude_from_sim", T.boolean),
      P.pair("in_pos_files", T.boolean),
      P.pair("duplicate_pin_numbers_are_jumpers", T.boolean),
      P.mapped_collection("properties", "property", (p: Property) => p.name, T.item(Property, this)),
      P.collection("pins", "pin", T.item(PinDefinition, this)),
      P.collection("children", "symbol", T.item(LibSymbol, this)),
      P.collection("drawings", "arc", T.item(Arc, this)),
      P.collection("drawings", "bezier", T.item(Bezier, this)),
      P.collection("drawings", "circle", T.item(Circle, this)),
      P.collection("drawings", "polyline", T.item(Polyline, this)),
      P.collection("drawings", "rectangle", T.item(Rectangle, this)),
      P.collection("drawings", "text", T.item(LibText, this)),
      P.collection("drawings", "text_box", T.item(TextBox, this)),
      P.pair("embedded_fonts", T.boolean),
      P.collection("embedded_files", "file", T.item(EmbeddedFile)),
      P.expr("embedded_files", (_obj, _name, e: List) =>
        e.slice(1).filter((f) => Array.isArray(f) && f[0] === "file").map((f) => new EmbeddedFile(f as List)),
      ),
    );
    assign_fields(this as LibSymbol, fields);
    if (power) {
      this.power = true;
      if (power.scope) this.power_scope = power.scope;
    }

    for (const pin of this.pins) this.#pins_by_number.set(pin.number.text, pin);
    for (const child of this.children) {
      const list = this.units.get(child.unit);
      if (list) list.push(child);
      else this.units.set(child.unit, [child]);
    }
  }

  /** The unit and style read from the name, with the name they were read from (pin look-ups ask often). */
  #parts_of?: { name: unknown; parts: [number, number] };

  #name_parts(): [number, number] {
    const cached = this.#parts_of;
    if (cached && cached.name === this.name) return cached.parts;
    const parts = String(this.name ?? "").split("_");
    const read: [number, number] =
      parts.length < 3 ? [0, 0] : [parseInt(parts[parts.length - 2], 10), parseInt(parts[parts.length - 1], 10)];
    this.#parts_of = { name: this.name, parts: read };
    return read;
  }

  /** From a sub-symbol's name NAME_unit_style: 0 holds what all units share. */
  get unit(): number {
    return this.#name_parts()[0];
  }

  /** From a sub-symbol's name: 0 is shared by all body styles, 2 and above are alternates. */
  get style(): number {
    return this.#name_parts()[1];
  }

  /** The number of units, not counting the shared unit 0. */
  get unit_count(): number {
    return this.units.size - (this.units.has(0) ? 1 : 0);
  }

  /** The text before the first colon of the name ("Preview" of "Preview:OPAMP"). */
  get library_name(): string {
    const name = String(this.name ?? "");
    const i = name.indexOf(":");
    return i === -1 ? "" : name.slice(0, i);
  }

  /** The text after the first colon, up to a second one. */
  get library_item_name(): string {
    const name = String(this.name ?? "");
    const i = name.indexOf(":");
    if (i === -1) return "";
    const j = name.indexOf(":", i + 1);
    return j === -1 ? name.slice(i + 1) : name.slice(i + 1, j);
  }

  get description(): string {
    return this.properties.get("ki_description")?.text ?? "";
  }

  get keywords(): string {
    return this.properties.get("ki_keywords")?.text ?? "";
  }

  /** The pin numbered so: own pins first, then the sub-symbols of body style 0 or `style`. */
  pin_by_number(number: string, style = 1): PinDefinition {
    const own = this.#pins_by_number.get(number);
    if (own) return own;
    for (const child of this.children) {
      if (child.style !== 0 && child.style !== style) continue;
      const pin = child.#pins_by_number.get(number);
      if (pin) return pin;
    }
    throw new Error(`No pin numbered ${number} on library symbol ${this.name}`);
  }

  resolve_text_var(name: string): string | undefined {
    return this.parent?.resolve_text_var(name);
  }
}

/** A symbol library file. */
export class KicadSymbolLib {
  version?: number;
  generator?: string;
  generator_version?: string;
  symbols: LibSymbol[] = [];

  constructor(
    public filename: string,
    expr: Parseable,
  ) {
    assign_fields(
      this as KicadSymbolLib,
      parse_expr(
        expr,
        P.start("kicad_symbol_lib"),
        P.pair("version", T.number),
        P.pair("generator", T.string),
        P.pair("generator_version", T.string),
        P.collection("symbols", "symbol", T.item(LibSymbol)),
      ),
    );
  }
}
