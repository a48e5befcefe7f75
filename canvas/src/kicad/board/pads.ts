// Pads and what they carry: drill, options, net reference, teardrops,
// tenting and the custom shape's primitives; the closed sets of pad types
// and shapes.
import { Vec2 } from "../../base/math/vec2.ts";
import type { UnknownWord } from "../closed-words.ts";
import { At } from "../common.ts";
import { P, T, type Element, type Parseable, parse_expr, assign_fields } from "../parser.ts";
import type { List } from "../tokenizer.ts";
import type { Footprint } from "./footprint.ts";
import { type BoardParent, type GraphicItem, GrArc, GrCircle, GrLine, GrPoly, GrRect } from "./graphics.ts";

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
    assign_fields(
      this as PadOptions,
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
    assign_fields(
      this as Teardrops,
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
  /** A number among the layers reads as undefined, naming no layer. */
  layers?: (string | undefined)[];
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
  zone_layer_connections?: (string | undefined)[];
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
    ] as const;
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
    assign_fields(this as Pad, parsed);
    // A number where the type goes reads as no type.
    if (this.type === undefined) this.type = "thru_hole";
  }

  get netname(): string | undefined {
    return this.net?.name;
  }
}
