// Board and footprint shapes: lines, circles, arcs, polygons and rectangles,
// each in its footprint (fp_*) and board (gr_*) form, sharing layer, stroke
// and lock fields through `GraphicItem`. Points are millimetres relative to
// the parent footprint's origin, y pointing down.
import { Angle } from "../../base/math/angle.ts";
import { Arc as MathArc } from "../../base/math/arc.ts";
import type { Vec2 } from "../../base/math/vec2.ts";
import { Stroke, StrokeParams } from "../common.ts";
import { P, T, type Parseable, type PropertyDefinition, assign_fields, parse_expr } from "../parser.ts";
import type { Footprint } from "./footprint.ts";
import type { Pad } from "./pads.ts";
import type { KicadPCB } from "./pcb.ts";

/** A parent that answers text variables and may lead to a board. */
export type BoardParent = Footprint | KicadPCB | Pad | undefined;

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

  constructor(parent?: BoardParent) {
    this.parent = parent;
  }

  static common_expr_defs() {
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

  /** Parses by the class's head token, the given definitions and the shared ones; the caller assigns the fields. */
  protected read<D extends PropertyDefinition<string, unknown>[]>(expr: Parseable, ...defs: D) {
    const start = (this.constructor as typeof GraphicItem).expr_start;
    return parse_expr(expr, P.start(start), ...defs, ...GraphicItem.common_expr_defs());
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
function width_from_stroke(parsed: { width?: number }, stroke: Stroke): number {
  if (parsed.width !== undefined) return parsed.width;
  return stroke.width ? stroke.width : 0;
}

export class Line extends GraphicItem {
  start!: Vec2;
  end!: Vec2;
  width = 0;

  constructor(expr: Parseable, parent?: BoardParent) {
    super(parent);
    const parsed = this.read(expr, P.vec2("start"), P.vec2("end"), P.pair("width", T.number));
    assign_fields(this as Line, parsed);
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
    super(parent);
    const parsed = this.read(
      expr,
      P.vec2("center"),
      P.vec2("end"),
      P.pair("width", T.number),
      P.pair("fill", T.string),
    );
    assign_fields(this as Circle, parsed);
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
    super(parent);
    const parsed = this.read(
      expr,
      P.vec2("start"),
      P.vec2("mid"),
      P.vec2("end"),
      P.pair("angle", T.number),
      P.pair("width", T.number),
    );
    // The angle only says how to read the older form's points; it is no field.
    const { angle: old_angle, ...fields } = parsed;
    assign_fields(this as Arc, fields);
    if (parsed.width !== undefined) this.width = parsed.width;
    else if (parsed.stroke) this.width = parsed.stroke.width ?? 1;
    else this.width = 0;

    if (old_angle !== undefined) {
      // The older form: the centre in start, the arc's first point in end.
      const center = this.start;
      let first = this.end;
      let angle = old_angle;
      while (angle < -360) angle += 360;
      while (angle >= 360) angle -= 360;
      let other = Angle.from_degrees(-angle).rotate_point(first, center);
      if (angle < 0) [first, other] = [other, first];
      this.arc = MathArc.from_center_start_end(center, first, other, this.width);
      this.start = this.arc.start_point;
      this.mid = this.arc.mid_point;
      this.end = this.arc.end_point;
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
    this.start = parsed.start!;
    this.mid = parsed.mid!;
    this.end = parsed.end!;
    this.arc = MathArc.from_three_points(this.start, this.mid, this.end);
  }
}

const points_converter = T.choice<Vec2 | PolyArc>(["xy", T.vec2], ["arc", T.item(PolyArc)]);

export class Poly extends GraphicItem {
  static override expr_start = "polygon";

  island = false;
  pts: (Vec2 | PolyArc)[] = [];
  width = 0;
  fill?: string;
  /** The points in order, each arc replaced by its interpolated points. */
  polyline: Vec2[];

  constructor(expr: Parseable, parent?: BoardParent) {
    super(parent);
    const parsed = this.read(
      expr,
      P.atom("island"),
      P.list("pts", points_converter),
      P.pair("width", T.number),
      P.pair("fill", T.string),
    );
    assign_fields(this as Poly, parsed);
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
    super(parent);
    const parsed = this.read(
      expr,
      P.vec2("start"),
      P.vec2("end"),
      P.pair("width", T.number),
      P.pair("fill", T.string),
    );
    assign_fields(this as Rect, parsed);
    this.width = width_from_stroke(parsed, this.stroke);
  }
}

export class FpRect extends Rect {
  static override expr_start = "fp_rect";
}

export class GrRect extends Rect {
  static override expr_start = "gr_rect";
}
