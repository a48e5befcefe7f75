// The board document (.kicad_pcb): its layers, nets, footprints, board
// drawings, zones and properties; it answers the board's text variables.
import { EmbeddedFile, Paper, TitleBlock } from "../common.ts";
import { P, T, type Parseable, parse_expr, assign_fields } from "../parser.ts";
import type { TextVarResolver } from "../text-vars.ts";
import { Footprint } from "./footprint.ts";
import { GrArc, GrCircle, GrLine, GrPoly, GrRect } from "./graphics.ts";
import { Net } from "./pads.ts";
import { Zone } from "./zones.ts";

/** A board layer declaration: (0 "F.Cu" signal "Front"). */
export class Layer {
  ordinal?: number;
  canonical_name?: string;
  type?: string;
  user_name?: string;

  constructor(expr: Parseable) {
    assign_fields(
      this as Layer,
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
  /** By name; a property without one is kept under undefined. */
  properties: Map<string | undefined, { name?: string; value?: string }> = new Map();
  zones: Zone[] = [];
  drawings: BoardDrawing[] = [];
  embedded_files: EmbeddedFile[] = [];
  embedded_fonts = false;

  constructor(
    public filename: string,
    expr: Parseable,
  ) {
    assign_fields(
      this as KicadPCB,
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
    this.nets.sort((a, b) => (a.number ?? 0) - (b.number ?? 0));
  }

  /** Drawings, zones, then footprints (the reader keeps no tracks or vias). */
  *items(): Generator<BoardDrawing | Zone | Footprint> {
    yield* this.drawings;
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
