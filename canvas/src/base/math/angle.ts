// An angle kept in radians and in degrees together. Positive rotations of
// points turn counter-clockwise on the screen (as KiCad's item rotations do);
// the angle of a direction grows clockwise because y points down.
import { Vec2 } from "./vec2.ts";

const EPSILON = 2.220446049250313e-16;

export class Angle {
  #radians = 0;
  #degrees = 0;

  /** From radians; given an existing angle, returns that same object. */
  constructor(radians: number | Angle) {
    if (radians instanceof Angle) return radians;
    this.radians = radians;
  }

  static from_degrees(degrees: number): Angle {
    const a = new Angle(0);
    a.degrees = degrees;
    return a;
  }

  static rad_to_deg(radians: number): number {
    return (radians / Math.PI) * 180;
  }

  static deg_to_rad(degrees: number): number {
    return (degrees / 180) * Math.PI;
  }

  /** Rounds degrees to two decimals. */
  static round(degrees: number): number {
    return Math.round((degrees + EPSILON) * 100) / 100;
  }

  get radians(): number {
    return this.#radians;
  }

  /** Sets radians and the degrees rounded to two decimals. */
  set radians(v: number) {
    this.#radians = v;
    this.#degrees = Angle.round(Angle.rad_to_deg(v));
  }

  get degrees(): number {
    return this.#degrees;
  }

  /** Stores degrees unchanged and the exact radians. */
  set degrees(v: number) {
    this.#degrees = v;
    this.#radians = Angle.deg_to_rad(v);
  }

  copy(): Angle {
    const a = new Angle(0);
    a.#radians = this.#radians;
    a.#degrees = this.#degrees;
    return a;
  }

  add(other: number | Angle): Angle {
    return new Angle(this.radians + new Angle(other).radians);
  }

  sub(other: number | Angle): Angle {
    return new Angle(this.radians - new Angle(other).radians);
  }

  negative(): Angle {
    return new Angle(-this.radians);
  }

  /** Degrees rounded to two decimals and brought into [0, 360). */
  normalize(): Angle {
    let d = Angle.round(this.degrees);
    while (d < 0) d += 360;
    while (d >= 360) d -= 360;
    return Angle.from_degrees(d);
  }

  get is_vertical(): boolean {
    return this.degrees === 90 || this.degrees === 270;
  }

  get is_horizontal(): boolean {
    return this.degrees === 0 || this.degrees === 180;
  }

  /** Rotates a point about an origin; right angles are exact. */
  rotate_point(point: Vec2, origin: Vec2 = new Vec2(0, 0)): Vec2 {
    let { x, y } = point.sub(origin);
    const a = this.normalize();
    if (a.degrees === 0) {
      // unchanged
    } else if (a.degrees === 90) {
      [x, y] = [y, -x];
    } else if (a.degrees === 180) {
      [x, y] = [-x, -y];
    } else if (a.degrees === 270) {
      [x, y] = [-y, x];
    } else {
      const s = Math.sin(a.radians);
      const c = Math.cos(a.radians);
      [x, y] = [y * s + x * c, y * c - x * s];
    }
    return new Vec2(x + origin.x, y + origin.y);
  }

  toString(): string {
    return `Angle(${this.degrees}°)`;
  }
}
