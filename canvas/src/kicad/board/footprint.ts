// The footprint (the root of a .kicad_mod file, and each placed part of a
// board) with its attributes, units, points, properties, drawings, zones,
// pads and 3D models; it answers the text variables its texts name.
import { At, EmbeddedFile } from "../common.ts";
import { Kind, P, T, type Parseable, type PropertyDefinition, parse_expr, assign_fields } from "../parser.ts";
import { type TextVarResolver, footprint_library, footprint_name } from "../text-vars.ts";
import type { List } from "../tokenizer.ts";
import { FpArc, FpCircle, FpLine, FpPoly, FpRect } from "./graphics.ts";
import { Model } from "./model.ts";
import { Pad } from "./pads.ts";
import type { KicadPCB } from "./pcb.ts";
import { FpText, SymbolProperty } from "./texts.ts";
import { Zone } from "./zones.ts";

export class FpUnit {
  name?: string;
  /** A number among the pins reads as undefined, which keeps the pin count. */
  pins: (string | undefined)[] = [];

  constructor(expr: Parseable) {
    assign_fields(this as FpUnit, parse_expr(expr, P.start("unit"), P.pair("name", T.string), P.list("pins", T.string)));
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
    assign_fields(
      this as FpPoint,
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
function footprint_properties(parent: Footprint): PropertyDefinition<"properties", Record<string, SymbolProperty>> {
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
  /** A number in a group reads as undefined. */
  net_tie_pad_groups?: (string | undefined)[];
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
    ] as const;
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
    ] as const;
    assign_fields(
      this as Footprint,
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
