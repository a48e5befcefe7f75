// Copper zones and keep-out areas of a footprint or a board, with their
// fill settings, outlines and filled polygons.
import { P, T, type Parseable, parse_expr, assign_fields } from "../parser.ts";
import type { Footprint } from "./footprint.ts";
import { FilledPolygon, Poly } from "./graphics.ts";
import type { KicadPCB } from "./pcb.ts";

export class ZoneKeepout {
  tracks?: string;
  vias?: string;
  pads?: string;
  copperpour?: string;
  footprints?: string;

  constructor(expr: Parseable) {
    assign_fields(
      this as ZoneKeepout,
      parse_expr(
        expr,
        P.start("keepout"),
        ...(["tracks", "vias", "pads", "copperpour", "footprints"] as const).map((n) => P.pair(n, T.string)),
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
    ] as const;
    assign_fields(
      this as ZoneFill,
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
  /** A number among the layers reads as undefined, naming no layer. */
  layers?: (string | undefined)[];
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
    assign_fields(
      this as Zone,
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
