// The mathematical circular arc: a centre, a radius and start and end angles
// (start below end; the arc runs from start to end in the direction of
// growing angle, which is clockwise on the screen). `direction` records in
// which order the arc's end points were given.
//
// Three points that lie on one line (or coincide) describe no circle; such
// an "arc" is kept as the straight path through its points, so its polyline
// and box stay finite instead of becoming a circle of astronomical radius.
import { Angle } from "./angle.ts";
import { Vec2 } from "./vec2.ts";

export type ArcDirection = "clockwise" | "counter-clockwise";

const EPSILON = 2.220446049250313e-16;
const NM_PER_MM = 1_000_000;
const STEP = Math.PI / 32;

/**
 * Below this ratio of |cross(mid − start, end − mid)| to the product of the
 * two chord lengths (the sine of the bend at mid) the points count as collinear.
 */
const COLLINEAR_SINE = 1e-9;

/** KiCad's three-point centre construction, in nanometres. */
export function arc_center_from_three_points(start: Vec2, mid: Vec2, end: Vec2): Vec2 {
  const dy21 = mid.y - start.y;
  let dx21 = mid.x - start.x;
  const dy32 = end.y - mid.y;
  let dx32 = end.x - mid.x;

  if ((dx21 === 0 && dy32 === 0) || (dy21 === 0 && dx32 === 0)) {
    return new Vec2((start.x + end.x) / 2, (start.y + end.y) / 2);
  }

  if (dx21 === 0) dx21 = EPSILON;
  if (dx32 === 0) dx32 = -EPSILON;

  let ka = dy21 / dx21;
  let kb = dy32 / dx32;
  const da = ka * Math.hypot(0.5 / dy21, 0.5 / dx21);
  const db = kb * Math.hypot(0.5 / dy32, 0.5 / dx32);

  if (ka === kb) {
    if (start.x === end.x && start.y === end.y) {
      return new Vec2((start.x + mid.x) / 2, (start.y + mid.y) / 2);
    }
    ka += EPSILON;
    kb -= EPSILON;
  }
  if (ka === 0) ka = EPSILON;

  const r = Math.sqrt(0.5);
  const A = ka * kb * (start.y - end.y);
  const dA = A * Math.sqrt((da / ka) ** 2 + (db / kb) ** 2 + (r / (start.y - end.y)) ** 2);
  const B = kb * (start.x + mid.x);
  const dB = B * Math.sqrt((db / kb) ** 2 + (r / (start.x + mid.x)) ** 2);
  const C = ka * (mid.x + end.x);
  const dC = C * Math.sqrt((da / ka) ** 2 + (r / (mid.x + end.x)) ** 2);
  const D = 2 * (kb - ka);
  const dD = 2 * Math.sqrt(db * db + da * da);
  const N = A + B - C;
  const dN = Math.sqrt(dA * dA + dB * dB + dC * dC);

  const cx = N / D;
  const ex = cx * Math.sqrt((dN / N) ** 2 + (dD / D) ** 2);
  const Ny = (start.x + mid.x) / 2 - cx;
  const dNy = Math.sqrt(1 / 8 + ex * ex);
  const F = Ny / ka;
  const dF = F * Math.sqrt((dNy / Ny) ** 2 + (da / ka) ** 2);
  const cy = F + (start.y + mid.y) / 2;
  const ey = Math.sqrt(dF * dF + 1 / 8);

  for (const grid of [100, 10]) {
    const sx = Math.floor((cx + grid / 2) / grid) * grid;
    const sy = Math.floor((cy + grid / 2) / grid) * grid;
    if (Math.abs(sx - cx) < ex && Math.abs(sy - cy) < ey) return new Vec2(sx, sy);
  }
  return new Vec2(cx, cy);
}

export class Arc {
  /**
   * For an arc given by three collinear (or coinciding) points: the points
   * themselves, which then stand for the arc's path.
   */
  straight?: [Vec2, Vec2, Vec2];

  constructor(
    public center: Vec2,
    public radius: number,
    public start_angle: Angle,
    public end_angle: Angle,
    public width?: number,
    public direction: ArcDirection = "clockwise",
  ) {}

  /** The arc through three points, in the order given. */
  static from_three_points(start: Vec2, mid: Vec2, end: Vec2, width = 1): Arc {
    const bend = mid.sub(start).cross(end.sub(mid));
    const scale = mid.sub(start).magnitude * end.sub(mid).magnitude;
    if (scale === 0 || Math.abs(bend) <= COLLINEAR_SINE * scale) {
      return Arc.#straight(start, mid, end, width);
    }

    const c_nm = arc_center_from_three_points(
      start.multiply(NM_PER_MM),
      mid.multiply(NM_PER_MM),
      end.multiply(NM_PER_MM),
    );
    // (+ 0 turns a negative zero into zero)
    const center = new Vec2(c_nm.x / NM_PER_MM + 0, c_nm.y / NM_PER_MM + 0);
    const radius = mid.sub(center).magnitude;
    if (!Number.isFinite(center.x) || !Number.isFinite(center.y) || !Number.isFinite(radius)) {
      return Arc.#straight(start, mid, end, width);
    }

    const s = start.sub(center).angle;
    const m = mid.sub(center).angle;
    const e = end.sub(center).angle;
    const start_to_mid = m.sub(s).normalize();
    const start_to_end = e.sub(s).normalize();
    const sweep =
      start_to_mid.degrees < start_to_end.degrees ? start_to_end.degrees : 360 - start_to_end.degrees;

    let start_angle: Angle;
    let direction: ArcDirection;
    if (bend < 0) {
      start_angle = e.normalize();
      direction = "counter-clockwise";
    } else {
      start_angle = s.normalize();
      direction = "clockwise";
    }
    const end_angle = Angle.from_degrees(start_angle.degrees + sweep);
    return new Arc(center, radius, start_angle, end_angle, width, direction);
  }

  static #straight(start: Vec2, mid: Vec2, end: Vec2, width?: number): Arc {
    const center = new Vec2((start.x + end.x) / 2, (start.y + end.y) / 2);
    const a = end.sub(start).angle;
    const arc = new Arc(center, end.sub(start).magnitude / 2, a, a, width, "clockwise");
    arc.straight = [start.copy(), mid.copy(), end.copy()];
    return arc;
  }

  /** KiCad's older arc forms: centre and two end points, clockwise. */
  static from_center_start_end(center: Vec2, start: Vec2, end: Vec2, width?: number): Arc {
    const radius = start.sub(center).magnitude;
    let sa = start.sub(center).kicad_angle;
    let ea = end.sub(center).kicad_angle;
    if (ea.degrees === sa.degrees) ea = Angle.from_degrees(sa.degrees + 360);
    if (sa.degrees > ea.degrees) {
      if (ea.degrees < 0) ea = ea.normalize();
      else sa = Angle.from_degrees(sa.normalize().degrees - 360);
    }
    return new Arc(center, radius, sa, ea, width, "clockwise");
  }

  #point_at(angle: Angle): Vec2 {
    return new Vec2(
      this.center.x + this.radius * Math.cos(angle.radians),
      this.center.y + this.radius * Math.sin(angle.radians),
    );
  }

  get start_point(): Vec2 {
    return this.straight ? this.straight[0].copy() : this.#point_at(this.start_angle);
  }

  get mid_point(): Vec2 {
    if (this.straight) return this.straight[1].copy();
    return this.#point_at(new Angle((this.start_angle.radians + this.end_angle.radians) / 2));
  }

  get end_point(): Vec2 {
    return this.straight ? this.straight[2].copy() : this.#point_at(this.end_angle);
  }

  /** End angle minus start angle. */
  get arc_angle(): Angle {
    return this.end_angle.sub(this.start_angle);
  }

  /**
   * Points along the arc at most π/32 apart, both ends included; a
   * counter-clockwise arc runs from its end angle back to its start angle.
   */
  to_polyline(): Vec2[] {
    if (this.straight) {
      const points: Vec2[] = [];
      for (const p of this.straight) {
        if (!p.equals(points[points.length - 1])) points.push(p.copy());
      }
      return points;
    }
    const a0 = Math.min(this.start_angle.radians, this.end_angle.radians);
    const a1 = Math.max(this.start_angle.radians, this.end_angle.radians);
    const at = (theta: number) =>
      new Vec2(this.center.x + this.radius * Math.cos(theta), this.center.y + this.radius * Math.sin(theta));
    const points: Vec2[] = [];
    for (let i = 0; a0 + i * STEP < a1; i++) points.push(at(a0 + i * STEP));
    const last = at(a1);
    if (this.direction === "counter-clockwise") {
      points.reverse();
      if (!last.equals(points[0])) points.unshift(last);
    } else if (!last.equals(points[points.length - 1])) {
      points.push(last);
    }
    return points;
  }

  /** The polyline followed by the centre. */
  to_polygon(): Vec2[] {
    return [...this.to_polyline(), this.center.copy()];
  }
}
