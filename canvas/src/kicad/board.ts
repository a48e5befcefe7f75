// The footprint model (the root of a .kicad_mod file, and each placed part of
// a board) with its pads, graphics, texts, fields, zones and 3D model
// references, and the board document that holds footprints. Lengths are
// millimetres, angles degrees; footprint items sit relative to the
// footprint's origin, y pointing down.
import { Angle } from "../base/math/angle.ts";
import { Arc as MathArc } from "../base/math/arc.ts";
import { Vec2 } from "../base/math/vec2.ts";
import type { UnknownWord } from "./closed-words.ts";
import { At, Effects, EmbeddedFile, Paper, Stroke, StrokeParams, TitleBlock } from "./common.ts";
import {
  Kind,
  P,
  T,
  type Converter,
  type Element,
  type Parseable,
  type Parsed,
  type PropertyDefinition,
  parse_expr,
} from "./parser.ts";
import { type TextVarResolver, expand_text_vars, footprint_library, footprint_name } from "./text-vars.ts";
import type { List } from "./tokenizer.ts";

/** A parent that answers text variables and may lead to a board. */
type BoardParent = Footprint | KicadPCB | Pad | undefined;

// ---------------------------------------------------------------------------
// Graphics

/** The base of all board and footprint shapes; never built directly. */
export abstract class GraphicItem {
  static expr_start: string | readonly string[] = "unset";

  parent?: BoardParent;
  layer?: string;
  uuid?: string;
  tstamp?: string;
  locked = false;
  net?: number | string;
  solder_mask_margin?: number;
  stroke: Stroke = Stroke.default_value();

  static common_expr_defs(): PropertyDefinition[] {
    return [
      P.atom("locked"),
      P.pair("layer", T.string),
      P.pair("net"),
      P.pair("solder_mask_margin", T.number),
      P.pair("uuid", T.string),
      P.pair("tstamp", T.string),
      P.item("stroke", Stroke),
    ];
  }

  /** Parses by the class's head token and definitions; returns the raw record. */
  protected read(expr: Parseable, ...defs: PropertyDefinition[]): Parsed {
    const start = (this.constructor as typeof GraphicItem).expr_start;
    const parsed = parse_expr(expr, P.start(start), ...defs, ...GraphicItem.common_expr_defs());
    Object.assign(this, parsed);
    return parsed;
  }

  /**
   * The stroke with its dash ratios. The board reader keeps no plot
   * settings, so these are KiCad's defaults, 3 and 12.
   */
  get stroke_params(): StrokeParams {
    return new StrokeParams(this.stroke, 3, 12);
  }
}

/** Width when no (width) list: the stroke's width if non-zero, else 0. */
function width_from_stroke(parsed: Parsed, stroke: Stroke): number {
  if (parsed.width !== undefined) return parsed.width;
  return stroke.width ? stroke.width : 0;
}

export class Line extends GraphicItem {
  start!: Vec2;
  end!: Vec2;
  width = 0;

  constructor(expr: Parseable, parent?: BoardParent) {
    super();
    this.parent = parent;
    const parsed = this.read(expr, P.vec2("start"), P.vec2("end"), P.pair("width", T.number));
    this.width = width_from_stroke(parsed, this.stroke);
  }
}

export class FpLine extends Line {
  static override expr_start = "fp_line";
}

export class GrLine extends Line {
  static override expr_start = "gr_line";
}

export class Circle extends GraphicItem {
  center!: Vec2;
  /** A point on the circle. */
  end!: Vec2;
  width = 0;
  fill?: string;

  constructor(expr: Parseable, parent?: BoardParent) {
    super();
    this.parent = parent;
    const parsed = this.read(
      expr,
      P.vec2("center"),
      P.vec2("end"),
      P.pair("width", T.number),
      P.pair("fill", T.string),
    );
    this.width = width_from_stroke(parsed, this.stroke);
  }
}

export class FpCircle extends Circle {
  static override expr_start = "fp_circle";
}

export class GrCircle extends Circle {
  static override expr_start = "gr_circle";
}

export class Arc extends GraphicItem {
  start!: Vec2;
  mid!: Vec2;
  end!: Vec2;
  width = 0;
  /** The arc through start, mid and end. */
  arc!: MathArc;

  constructor(expr: Parseable, parent?: BoardParent) {
    super();
    this.parent = parent;
    const parsed = this.read(
      expr,
      P.vec2("start"),
      P.vec2("mid"),
      P.vec2("end"),
      P.pair("angle", T.number),
      P.pair("width", T.number),
    );
    if (parsed.width !== undefined) this.width = parsed.width;
    else if (parsed.stroke) this.width = parsed.stroke.width ?? 1;
    else this.width = 0;

    if (parsed.angle !== undefined) {
      // The older form: the centre in start, the arc's first point in end.
      const center = this.start;
      let first = this.end;
      let angle = parsed.angle as number;
      while (angle < -360) angle += 360;
      while (angle >= 360) angle -= 360;
      let other = Angle.from_degrees(-angle).rotate_point(first, center);
      if (angle < 0) [first, other] = [other, first];
      this.arc = MathArc.from_center_start_end(center, first, other, this.width);
      this.start = this.arc.start_point;
      this.mid = this.arc.mid_point;
      this.end = this.arc.end_point;
      delete (this as { angle?: number }).angle;
    } else {
      this.arc = MathArc.from_three_points(this.start, this.mid, this.end, this.width);
    }
  }
}

export class FpArc extends Arc {
  static override expr_start = "fp_arc";
}

export class GrArc extends Arc {
  static override expr_start = "gr_arc";
}

/** An arc segment inside a polygon's point list. */
export class PolyArc {
  start: Vec2;
  mid: Vec2;
  end: Vec2;
  arc: MathArc;

  constructor(expr: Parseable) {
    const parsed = parse_expr(expr, P.start("arc"), P.vec2("start"), P.vec2("mid"), P.vec2("end"));
    this.start = parsed.start;
    this.mid = parsed.mid;
    this.end = parsed.end;
    this.arc = MathArc.from_three_points(this.start, this.mid, this.end);
  }
}

const points_converter: Converter = T.choice(["xy", T.vec2], ["arc", T.item(PolyArc)]);

export class Poly extends GraphicItem {
  static override expr_start = "polygon";

  island = false;
  pts: (Vec2 | PolyArc)[] = [];
  width = 0;
  fill?: string;
  /** The points in order, each arc replaced by its interpolated points. */
  polyline: Vec2[];

  constructor(expr: Parseable, parent?: BoardParent) {
    super();
    this.parent = parent;
    const parsed = this.read(
      expr,
      P.atom("island"),
      P.list("pts", points_converter),
      P.pair("width", T.number),
      P.pair("fill", T.string),
    );
    this.width = width_from_stroke(parsed, this.stroke);
    this.polyline = this.pts.flatMap((p) => (p instanceof PolyArc ? p.arc.to_polyline() : [p]));
  }
}

export class FpPoly extends Poly {
  static override expr_start = "fp_poly";
}

export class GrPoly extends Poly {
  static override expr_start = "gr_poly";
}

export class FilledPolygon extends Poly {
  static override expr_start = "filled_polygon";
}

export class Rect extends GraphicItem {
  start!: Vec2;
  end!: Vec2;
  width = 0;
  fill?: string;

  constructor(expr: Parseable, parent?: BoardParent) {
    super();
    this.parent = parent;
    const parsed = this.read(
      expr,
      P.vec2("start"),
      P.vec2("end"),
      P.pair("width", T.number),
      P.pair("fill", T.string),
    );
    this.width = width_from_stroke(parsed, this.stroke);
  }
}

export class FpRect extends Rect {
  static override expr_start = "fp_rect";
}

export class GrRect extends Rect {
  static override expr_start = "gr_rect";
}

// ---------------------------------------------------------------------------
// Texts

/** The outline polygons KiCad caches for texts in outline fonts. */
export class TextRenderCache {
  text?: string;
  angle?: number;
  polygons: Poly[] = [];

  constructor(expr: Parseable) {
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("render_cache"),
        P.positional("text", T.string),
        P.positional("angle", T.number),
        P.collection("polygons", "polygon", T.item(Poly)),
      ),
    );
    for (const poly of this.polygons) poly.fill = "solid";
  }
}

/** The base of board texts. */
export abstract class Text {
  parent?: Footprint | KicadPCB;
  at?: At;
  hide = false;
  unlocked = false;
  layer?: { name?: string; knockout?: boolean };
  tstamp?: string;
  uuid?: string;
  effects = new Effects();
  render_cache?: TextRenderCache;
  text = "";

  static common_expr_defs(): PropertyDefinition[] {
    return [
      P.item("at", At),
      P.atom("hide"),
      P.atom("unlocked"),
      P.object("layer", undefined, P.positional("name", T.string), P.atom("knockout")),
      P.pair("tstamp", T.string),
      P.pair("uuid", T.string),
      P.item("effects", Effects),
      P.item("render_cache", TextRenderCache),
    ];
  }

  /** The text with variables expanded against the parent. */
  get shown_text(): string {
    return expand_text_vars(this.text, this.parent);
  }
}

/** A footprint text (`fp_text`): reference, value or user. */
export class FpText extends Text {
  type?: string;
  locked = false;

  constructor(expr: Parseable, parent?: Footprint) {
    super();
    this.parent = parent;
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("fp_text"),
        P.positional("type", T.string),
        P.positional("text", T.string),
        P.atom("locked"),
        ...Text.common_expr_defs(),
      ),
    );
  }
}

/**
 * A footprint property. The KiCad 8 and later form carries position, layer
 * and effects and is a drawable field; an older name and value pair is not.
 */
export class SymbolProperty {
  has_symbol_prop: boolean;
  value?: string;
  id = 0;
  at = new At();
  /** "F.SilkS" by default for a drawable field; unset for a plain name and value pair. */
  layer?: string;
  uuid?: string;
  unlocked = false;
  hide = false;
  effects = new Effects();

  /** `items` are the property list's items after its head and name. */
  constructor(
    public name: string,
    items: List,
    public parent?: Footprint,
  ) {
    this.has_symbol_prop = items.length > 3;
    if (this.has_symbol_prop) {
      this.layer = "F.SilkS";
      Object.assign(
        this,
        parse_expr(
          items,
          P.positional("value", T.string),
          P.pair("id", T.number),
          P.item("at", At),
          P.pair("layer", T.string),
          P.pair("uuid", T.string),
          P.atom("unlocked"),
          P.atom("hide"),
          P.item("effects", Effects),
        ),
      );
    } else {
      this.value = parse_expr(items, P.positional("value", T.string)).value;
    }
  }

  /** The text, for painting. */
  get text(): string {
    return this.value ?? "";
  }

  get shown_text(): string {
    return expand_text_vars(this.value ?? "", this.parent);
  }
}

// ---------------------------------------------------------------------------
// Pads

export class PadDrill {
  oval = false;
  diameter = 0;
  /** The slot length of an oval drill. */
  width = 0;
  offset = new Vec2(0, 0);

  constructor(expr: Parseable) {
    const parsed = parse_expr(
      expr,
      P.start("drill"),
      P.atom("oval"),
      P.positional("diameter", T.number),
      P.positional("width", T.number),
      P.vec2("offset"),
    );
    this.oval = parsed.oval ?? false;
    this.diameter = parsed.diameter ?? 0;
    this.width = parsed.width ?? 0;
    this.offset = parsed.offset ?? new Vec2(0, 0);
  }
}

/** KiCad's pad types. */
export const PAD_TYPES = ["thru_hole", "smd", "connect", "np_thru_hole"] as const;
export type PadType = (typeof PAD_TYPES)[number];

/** KiCad's pad shapes; a custom pad's anchor is one of them too. */
export const PAD_SHAPES = ["circle", "rect", "oval", "trapezoid", "roundrect", "custom"] as const;
export type PadShape = (typeof PAD_SHAPES)[number];

export class PadOptions {
  clearance?: string;
  anchor?: PadShape | UnknownWord;

  constructor(expr: Parseable) {
    Object.assign(
      this,
      parse_expr(expr, P.start("options"), P.pair("clearance", T.string), P.pair("anchor", T.one_of(PAD_SHAPES))),
    );
  }
}

/** A net reference: (net 2 "+3V3") up to KiCad 9, (net "+3V3") from KiCad 10. */
export class Net {
  number?: number;
  name?: string;

  constructor(expr: Element) {
    for (const item of (expr as List).slice(1)) {
      if (typeof item === "number" && this.number === undefined) this.number = item;
      else if (typeof item === "string" && this.name === undefined) this.name = item;
    }
  }
}

export class Teardrops {
  best_length_ratio?: number;
  max_length?: number;
  best_width_ratio?: number;
  max_width?: number;
  filter_ratio?: number;
  curved_edges = false;
  enabled = false;
  allow_two_segments = false;
  prefer_zone_connections = false;

  constructor(expr: Parseable) {
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("teardrops"),
        P.pair("best_length_ratio", T.number),
        P.pair("max_length", T.number),
        P.pair("best_width_ratio", T.number),
        P.pair("max_width", T.number),
        P.pair("filter_ratio", T.number),
        P.atom("curved_edges"),
        P.atom("enabled"),
        P.atom("allow_two_segments"),
        P.atom("prefer_zone_connections"),
      ),
    );
  }
}

/** Per-side flags: bare front/back (KiCad 9) or (front yes) (back none) (KiCad 10). */
export class OptBoolPair {
  front?: boolean;
  back?: boolean;

  constructor(expr: Element) {
    for (const item of (expr as List).slice(1)) {
      if (item === "front" || item === "back") {
        this[item] = true;
      } else if (Array.isArray(item) && (item[0] === "front" || item[0] === "back")) {
        if (item[1] === "none") continue;
        this[item[0]] = item[1] === "yes" || item[1] === "true";
      }
    }
  }
}

const PRIMITIVE_TYPES: Record<string, new (e: Parseable, parent?: BoardParent) => GraphicItem> = {
  gr_line: GrLine,
  gr_circle: GrCircle,
  gr_arc: GrArc,
  gr_rect: GrRect,
  gr_poly: GrPoly,
};

export class Pad {
  parent?: Footprint;
  /** Unset for an unquoted numeric number; "~" for the legacy unnamed pad. */
  number?: string;
  /** "thru_hole" when the file gives no type. */
  type: PadType | UnknownWord = "thru_hole";
  shape?: PadShape | UnknownWord;
  at?: At;
  locked = false;
  size?: Vec2;
  rect_delta?: Vec2;
  layers?: string[];
  roundrect_rratio?: number;
  chamfer_ratio?: number;
  chamfer?: { top_right?: boolean; top_left?: boolean; bottom_right?: boolean; bottom_left?: boolean };
  pinfunction?: string;
  pintype?: string;
  solder_mask_margin?: number;
  solder_paste_margin?: number;
  solder_paste_margin_ratio?: number;
  clearance?: number;
  thermal_width?: number;
  thermal_bridge_width?: number;
  thermal_gap?: number;
  thermal_bridge_angle?: number;
  zone_connect?: number;
  tstamp?: string;
  uuid?: string;
  remove_unused_layers?: boolean;
  keep_end_layers?: boolean;
  zone_layer_connections?: string[];
  property?: string;
  die_length?: number;
  teardrops?: Teardrops;
  tenting?: OptBoolPair;
  drill?: PadDrill;
  net?: Net;
  options?: PadOptions;
  primitives?: GraphicItem[];

  constructor(expr: Parseable, parent?: Footprint) {
    this.parent = parent;
    const numbers = [
      "solder_mask_margin",
      "solder_paste_margin",
      "solder_paste_margin_ratio",
      "clearance",
      "thermal_width",
      "thermal_bridge_width",
      "thermal_gap",
      "thermal_bridge_angle",
      "zone_connect",
      "die_length",
    ];
    const parsed = parse_expr(
      expr,
      P.start("pad"),
      P.positional("number", T.string),
      P.positional("type", T.one_of(PAD_TYPES)),
      P.positional("shape", T.one_of(PAD_SHAPES)),
      P.item("at", At),
      P.atom("locked"),
      P.vec2("size"),
      P.vec2("rect_delta"),
      P.list("layers", T.string),
      P.pair("roundrect_rratio", T.number),
      P.pair("chamfer_ratio", T.number),
      P.object(
        "chamfer",
        undefined,
        P.atom("top_right"),
        P.atom("top_left"),
        P.atom("bottom_right"),
        P.atom("bottom_left"),
      ),
      P.pair("pinfunction", T.string),
      P.pair("pintype", T.string),
      ...numbers.map((n) => P.pair(n, T.number)),
      P.pair("tstamp", T.string),
      P.pair("uuid", T.string),
      P.pair("remove_unused_layers", T.boolean),
      P.pair("keep_end_layers", T.boolean),
      P.list("zone_layer_connections", T.string),
      P.pair("property", T.string),
      P.item("teardrops", Teardrops),
      P.item("tenting", OptBoolPair),
      P.item("drill", PadDrill),
      P.item("net", Net),
      P.item("options", PadOptions),
      P.expr("primitives", (_obj, _name, e) => {
        const out: GraphicItem[] = [];
        for (const item of (e as List).slice(1)) {
          const type = Array.isArray(item) && typeof item[0] === "string" ? PRIMITIVE_TYPES[item[0]] : undefined;
          if (type) out.push(new type(item as List, this));
        }
        return out;
      }),
    );
    Object.assign(this, parsed);
    // A number where the type goes reads as no type.
    if (this.type === undefined) this.type = "thru_hole";
  }

  get netname(): string | undefined {
    return this.net?.name;
  }
}

// ---------------------------------------------------------------------------
// Zones, models, units, points

export class ZoneKeepout {
  tracks?: string;
  vias?: string;
  pads?: string;
  copperpour?: string;
  footprints?: string;

  constructor(expr: Parseable) {
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("keepout"),
        ...["tracks", "vias", "pads", "copperpour", "footprints"].map((n) => P.pair(n, T.string)),
      ),
    );
  }
}

export class ZoneFill {
  fill = false;
  mode = "solid";
  thermal_gap?: number;
  thermal_bridge_width?: number;
  smoothing?: { style?: string; radius?: number };
  radius?: number;
  island_removal_mode?: number;
  island_area_min?: number;
  hatch_thickness?: number;
  hatch_gap?: number;
  hatch_orientation?: number;
  hatch_smoothing_level?: number;
  hatch_smoothing_value?: number;
  hatch_border_algorithm?: string;
  hatch_min_hole_area?: number;

  constructor(expr: Parseable) {
    const numbers = [
      "thermal_gap",
      "thermal_bridge_width",
      "radius",
      "island_removal_mode",
      "island_area_min",
      "hatch_thickness",
      "hatch_gap",
      "hatch_orientation",
      "hatch_smoothing_level",
      "hatch_smoothing_value",
      "hatch_min_hole_area",
    ];
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("fill"),
        P.positional("fill", T.boolean),
        P.pair("mode", T.string),
        ...numbers.map((n) => P.pair(n, T.number)),
        P.object("smoothing", undefined, P.positional("style", T.string), P.pair("radius", T.number)),
        P.pair("hatch_border_algorithm", T.string),
      ),
    );
  }
}

export class Zone {
  parent?: Footprint | KicadPCB;
  locked = false;
  net?: number | string;
  net_name?: string;
  name?: string;
  attr?: { teardrop?: { type?: string } };
  layer?: string;
  layers?: string[];
  hatch?: { style?: string; pitch?: number };
  priority?: number;
  connect_pads?: { type?: string; clearance?: number };
  min_thickness?: number;
  filled_areas_thickness?: boolean;
  keepout?: ZoneKeepout;
  fill?: ZoneFill;
  polygons?: Poly[];
  filled_polygons?: FilledPolygon[];
  tstamp?: string;
  uuid?: string;

  constructor(expr: Parseable, parent?: Footprint | KicadPCB) {
    this.parent = parent;
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("zone"),
        P.atom("locked"),
        P.pair("net"),
        P.pair("net_name", T.string),
        P.pair("name", T.string),
        P.object("attr", undefined, P.object("teardrop", undefined, P.pair("type", T.string))),
        P.pair("layer", T.string),
        P.list("layers", T.string),
        P.object("hatch", undefined, P.positional("style", T.string), P.positional("pitch", T.number)),
        P.pair("priority", T.number),
        P.object("connect_pads", undefined, P.positional("type", T.string), P.pair("clearance", T.number)),
        P.pair("min_thickness", T.number),
        P.pair("filled_areas_thickness", T.boolean),
        P.item("keepout", ZoneKeepout),
        P.item("fill", ZoneFill),
        P.collection("polygons", "polygon", T.item(Poly, this)),
        P.collection("filled_polygons", "filled_polygon", T.item(FilledPolygon, this)),
        P.pair("tstamp", T.string),
        P.pair("uuid", T.string),
      ),
    );
  }
}

/** A 3D model reference. */
export class Model {
  filename?: string;
  hide = false;
  opacity = 1;
  offset?: { xyz?: number[] };
  scale?: { xyz?: number[] };
  rotate?: { xyz?: number[] };

  constructor(expr: Parseable) {
    const xyz = (name: string) => P.object(name, undefined, P.list("xyz", T.number));
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("model"),
        P.positional("filename", T.string),
        P.atom("hide"),
        P.pair("opacity", T.number),
        xyz("offset"),
        xyz("scale"),
        xyz("rotate"),
      ),
    );
  }
}

export class FpUnit {
  name?: string;
  pins: string[] = [];

  constructor(expr: Parseable) {
    Object.assign(this, parse_expr(expr, P.start("unit"), P.pair("name", T.string), P.list("pins", T.string)));
  }
}

/** A footprint point (KiCad 10). */
export class FpPoint {
  at?: At;
  size?: number;
  layer?: string;
  uuid?: string;

  constructor(
    expr: Parseable,
    public parent?: Footprint,
  ) {
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("point"),
        P.item("at", At),
        P.pair("size", T.number),
        P.pair("layer", T.string),
        P.pair("uuid", T.string),
      ),
    );
  }
}

// ---------------------------------------------------------------------------
// Footprint

export interface FootprintAttributes {
  through_hole: boolean;
  smd: boolean;
  virtual: boolean;
  board_only: boolean;
  exclude_from_pos_files: boolean;
  exclude_from_bom: boolean;
  allow_soldermask_bridges: boolean;
  allow_missing_courtyard: boolean;
  dnp: boolean;
}

const ATTRIBUTE_FLAGS: (keyof FootprintAttributes)[] = [
  "through_hole",
  "smd",
  "virtual",
  "board_only",
  "exclude_from_pos_files",
  "exclude_from_bom",
  "allow_soldermask_bridges",
  "allow_missing_courtyard",
  "dnp",
];

export type FootprintDrawing = FpLine | FpCircle | FpArc | FpPoly | FpRect | FpText;

/** A footprint property definition: keyed by name, the property built from the items after it. */
function footprint_properties(parent: Footprint): PropertyDefinition {
  return {
    name: "properties",
    kind: Kind.item_list,
    accepts: ["property"],
    fn: (obj, n, e) => {
      // No prototype: a property named "__proto__" is stored like any other.
      const rec =
        (obj[n] as Record<string, SymbolProperty> | undefined) ??
        (Object.create(null) as Record<string, SymbolProperty>);
      rec[e[1]] = new SymbolProperty(e[1], (e as List).slice(2), parent);
      return rec;
    },
  };
}

export class Footprint implements TextVarResolver {
  parent?: KicadPCB;
  library_link?: string;
  version?: number;
  generator?: string;
  generator_version?: string;
  locked = false;
  placed = false;
  layer?: string;
  tedit?: string;
  tstamp?: string;
  uuid?: string;
  sheetname?: string;
  sheetfile?: string;
  at?: At;
  descr?: string;
  tags?: string;
  path?: string;
  autoplace_cost90?: number;
  autoplace_cost180?: number;
  solder_mask_margin?: number;
  solder_paste_margin?: number;
  solder_paste_ratio?: number;
  solder_paste_margin_ratio?: number;
  clearance?: number;
  zone_connect?: number;
  thermal_width?: number;
  thermal_gap?: number;
  net_tie_pad_groups?: string[];
  attr: FootprintAttributes = Object.fromEntries(ATTRIBUTE_FLAGS.map((f) => [f, false])) as unknown as FootprintAttributes;
  duplicate_pad_numbers_are_jumpers?: boolean;
  units: FpUnit[] = [];
  properties: Record<string, SymbolProperty> = {};
  drawings: FootprintDrawing[] = [];
  points: FpPoint[] = [];
  zones: Zone[] = [];
  models: Model[] = [];
  pads: Pad[] = [];
  embedded_fonts = false;
  embedded_files: EmbeddedFile[] = [];
  reference?: string;
  value?: string;

  constructor(expr: Parseable, parent?: KicadPCB) {
    this.parent = parent;
    const numbers = [
      "autoplace_cost90",
      "autoplace_cost180",
      "solder_mask_margin",
      "solder_paste_margin",
      "solder_paste_ratio",
      "solder_paste_margin_ratio",
      "clearance",
      "zone_connect",
      "thermal_width",
      "thermal_gap",
    ];
    const texts = [
      "generator",
      "generator_version",
      "layer",
      "tedit",
      "tstamp",
      "uuid",
      "sheetname",
      "sheetfile",
      "descr",
      "tags",
      "path",
    ];
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("footprint"),
        P.positional("library_link", T.string),
        P.pair("version", T.number),
        ...texts.map((n) => P.pair(n, T.string)),
        P.atom("locked"),
        P.atom("placed"),
        P.item("at", At),
        ...numbers.map((n) => P.pair(n, T.number)),
        P.list("net_tie_pad_groups", T.string),
        P.object("attr", this.attr, ...ATTRIBUTE_FLAGS.map((f) => P.atom(f))),
        P.pair("duplicate_pad_numbers_are_jumpers", T.boolean),
        P.expr("units", (_obj, _name, e) =>
          (e as List)
            .slice(1)
            .filter((i) => Array.isArray(i) && i[0] === "unit")
            .map((i) => new FpUnit(i as List)),
        ),
        footprint_properties(this),
        P.collection("drawings", "fp_line", T.item(FpLine, this)),
        P.collection("drawings", "fp_circle", T.item(FpCircle, this)),
        P.collection("drawings", "fp_arc", T.item(FpArc, this)),
        P.collection("drawings", "fp_poly", T.item(FpPoly, this)),
        P.collection("drawings", "fp_rect", T.item(FpRect, this)),
        P.collection("drawings", "fp_text", T.item(FpText, this)),
        P.collection("points", "point", T.item(FpPoint, this)),
        P.collection("zones", "zone", T.item(Zone, this)),
        P.collection("models", "model", T.item(Model)),
        P.collection("pads", "pad", T.item(Pad, this)),
        P.pair("embedded_fonts", T.boolean),
        P.list("embedded_files", T.item(EmbeddedFile)),
      ),
    );

    for (const d of this.drawings) {
      if (!(d instanceof FpText)) continue;
      if (d.type === "reference") this.reference = d.text;
      else if (d.type === "value") this.value = d.text;
    }
    this.reference ??= this.properties["Reference"]?.value;
    this.value ??= this.properties["Value"]?.value;
  }

  /** Drawings, zones, pads, then drawable properties. */
  *items(): Generator<FootprintDrawing | Zone | Pad | SymbolProperty> {
    yield* this.drawings;
    yield* this.zones;
    yield* this.pads;
    for (const p of Object.values(this.properties)) if (p.has_symbol_prop) yield p;
  }

  resolve_text_var(name: string): string | undefined {
    const link = this.library_link ?? "";
    switch (name) {
      case "REFERENCE":
        return this.reference;
      case "VALUE":
        return this.value;
      case "LAYER":
        return this.layer;
      case "FOOTPRINT_LIBRARY":
        return footprint_library(link);
      case "FOOTPRINT_NAME":
        return footprint_name(link);
    }
    const property = this.properties[name];
    if (property) return property.value;
    return this.parent?.resolve_text_var(name);
  }
}

// ---------------------------------------------------------------------------
// Board

/** A board layer declaration: (0 "F.Cu" signal "Front"). */
export class Layer {
  ordinal?: number;
  canonical_name?: string;
  type?: string;
  user_name?: string;

  constructor(expr: Parseable) {
    Object.assign(
      this,
      parse_expr(
        expr,
        P.positional("ordinal", T.number),
        P.positional("canonical_name", T.string),
        P.positional("type", T.string),
        P.positional("user_name", T.string),
      ),
    );
  }
}

export type BoardDrawing = GrLine | GrCircle | GrArc | GrPoly | GrRect;

export class KicadPCB implements TextVarResolver {
  version?: number;
  generator?: string;
  generator_version?: string;
  general: { thickness?: number; legacy_teardrops?: boolean } = { thickness: 1.6, legacy_teardrops: false };
  paper?: Paper;
  title_block = new TitleBlock();
  layers: Layer[] = [];
  nets: Net[] = [];
  footprints: Footprint[] = [];
  properties: Map<string, { name?: string; value?: string }> = new Map();
  zones: Zone[] = [];
  tracks: unknown[] = [];
  segments: unknown[] = [];
  vias: unknown[] = [];
  drawings: BoardDrawing[] = [];
  groups: unknown[] = [];
  embedded_files: EmbeddedFile[] = [];
  embedded_fonts = false;

  constructor(
    public filename: string,
    expr: Parseable,
  ) {
    Object.assign(
      this,
      parse_expr(
        expr,
        P.start("kicad_pcb"),
        P.pair("version", T.number),
        P.pair("generator", T.string),
        P.pair("generator_version", T.string),
        P.object("general", null, P.pair("thickness", T.number), P.pair("legacy_teardrops", T.boolean)),
        P.item("paper", Paper),
        P.item("title_block", TitleBlock),
        P.list("layers", T.item(Layer)),
        P.collection("nets", "net", T.item(Net)),
        P.collection("footprints", "footprint", T.item(Footprint, this)),
        P.mapped_collection(
          "properties",
          "property",
          (p: { name?: string }) => p.name,
          (_obj, _name, e) => parse_expr(e, P.start("property"), P.positional("name", T.string), P.positional("value", T.string)),
        ),
        P.collection("drawings", "gr_line", T.item(GrLine, this)),
        P.collection("drawings", "gr_circle", T.item(GrCircle, this)),
        P.collection("drawings", "gr_arc", T.item(GrArc, this)),
        P.collection("drawings", "gr_poly", T.item(GrPoly, this)),
        P.collection("drawings", "gr_rect", T.item(GrRect, this)),
        P.collection("zones", "zone", T.item(Zone, this)),
        P.pair("embedded_fonts", T.boolean),
        P.list("embedded_files", T.item(EmbeddedFile)),
      ),
    );
    // Tracks split into vias and plain segments; the preview board has none.
    this.vias = this.tracks.filter((t) => (t as { type?: string }).type === "via");
    this.segments = this.tracks.filter((t) => (t as { type?: string }).type !== "via");
    this.nets.sort((a, b) => (a.number ?? 0) - (b.number ?? 0));
  }

  /** Drawings, vias, segments, zones, then footprints. */
  *items(): Generator<unknown> {
    yield* this.drawings;
    yield* this.vias;
    yield* this.segments;
    yield* this.zones;
    yield* this.footprints;
  }

  resolve_text_var(name: string): string | undefined {
    if (name === "FILENAME") return this.filename;
    if (name === "KICAD_VERSION") return "Quillmar PCB Editor Alpha";
    const property = this.properties.get(name);
    if (property) return property.value;
    return this.title_block.resolve_text_var(name);
  }
}
