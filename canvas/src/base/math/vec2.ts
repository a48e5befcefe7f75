// A 2D vector (or point). World units are millimetres with y pointing down;
// every arithmetic operation returns a new vector and leaves its operands alone.
import { Angle } from "./angle.ts";
import { is_number } from "../types.ts";

/** Anything `Vec2` can be built from. */
export type Vec2Like = Vec2 | { x: number; y: number } | readonly [number, number] | number[];

export class Vec2 {
  x!: number;
  y!: number;

  /**
   * Two numbers, another vector, a two-element array or a record with `x`
   * and `y`; no arguments or the single number 0 give (0, 0). Anything else
   * (a NaN among them) throws "Invalid parameters x: …, y: …."
   */
  constructor(x?: unknown, y?: unknown) {
    this.set(x, y);
  }

  set(x?: unknown, y?: unknown): void {
    // Two numbers, by far the most common call, take the short way.
    if (typeof x === "number" && typeof y === "number" && !Number.isNaN(x) && !Number.isNaN(y)) {
      this.x = x;
      this.y = y;
      return;
    }
    let vx: unknown = x;
    let vy: unknown = y;
    if (x instanceof Vec2) {
      vx = x.x;
      vy = x.y;
    } else if (Array.isArray(x)) {
      vx = x[0];
      vy = x[1];
    } else if (x !== null && typeof x === "object" && Object.hasOwn(x, "x")) {
      vx = (x as { x: unknown }).x;
      vy = (x as { y?: unknown }).y;
    } else if ((x === undefined || x === 0) && y === undefined) {
      vx = 0;
      vy = 0;
    }
    if (!is_number(vx) || !is_number(vy)) {
      throw new Error(`Invalid parameters x: ${String(vx)}, y: ${String(vy)}.`);
    }
    this.x = vx;
    this.y = vy;
  }

  *[Symbol.iterator](): IterableIterator<number> {
    yield this.x;
    yield this.y;
  }

  copy(): Vec2 {
    return new Vec2(this.x, this.y);
  }

  equals(b?: Vec2 | null): boolean {
    return b !== undefined && b !== null && this.x === b.x && this.y === b.y;
  }

  add(b: Vec2): Vec2 {
    return new Vec2(this.x + b.x, this.y + b.y);
  }

  sub(b: Vec2): Vec2 {
    return new Vec2(this.x - b.x, this.y - b.y);
  }

  /** By a number, or component by component by a vector. */
  multiply(s: number | Vec2): Vec2 {
    if (typeof s === "number") return new Vec2(this.x * s, this.y * s);
    return new Vec2(this.x * s.x, this.y * s.y);
  }

  get magnitude(): number {
    return Math.sqrt(this.squared_magnitude);
  }

  get squared_magnitude(): number {
    return this.x * this.x + this.y * this.y;
  }

  cross(b: Vec2): number {
    return this.x * b.y - this.y * b.x;
  }

  /** A new unit vector; (0, 0) stays (0, 0). */
  normalize(): Vec2 {
    const len = this.magnitude;
    if (len === 0) return new Vec2(0, 0);
    return new Vec2(this.x / len, this.y / len);
  }

  /** atan2(y, x); grows clockwise on the screen because y points down. */
  get angle(): Angle {
    return new Angle(Math.atan2(this.y, this.x));
  }

  /** Like `angle`, but exact (in degrees) on the axes and the diagonals. */
  get kicad_angle(): Angle {
    const { x, y } = this;
    if (x === 0 && y === 0) return Angle.from_degrees(0);
    if (y === 0) return Angle.from_degrees(x >= 0 ? 0 : -180);
    if (x === 0) return Angle.from_degrees(y >= 0 ? 90 : -90);
    if (x === y) return Angle.from_degrees(x >= 0 ? 45 : -135);
    if (x === -y) return Angle.from_degrees(x >= 0 ? -45 : 135);
    return this.angle;
  }

  toString(): string {
    return `Vec2(${this.x}, ${this.y})`;
  }
}
