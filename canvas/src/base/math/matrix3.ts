// A 2D affine transform as a 3×3 matrix in the row-vector convention: a point
// (x, y) maps to (x·e0 + y·e3 + e6, x·e1 + y·e4 + e7). Elements are stored as
// 32-bit floats. `multiply_self(b)` makes b act before this matrix, so a
// translation followed by `rotate_self` rotates first and then moves.
import { Angle } from "./angle.ts";
import { Vec2 } from "./vec2.ts";

/** The cosine and sine of an angle, exact at right angles. */
function cos_sin(angle: number | Angle): [number, number] {
  const a = new Angle(angle).normalize();
  switch (a.degrees) {
    case 0:
      return [1, 0];
    case 90:
      return [0, 1];
    case 180:
      return [-1, 0];
    case 270:
      return [0, -1];
    default:
      return [Math.cos(a.radians), Math.sin(a.radians)];
  }
}

export class Matrix3 {
  elements: Float32Array;

  /** Nine elements, else "Matrix3 requires 9 elements, got …". */
  constructor(elements: ArrayLike<number>) {
    if (!elements || elements.length !== 9) {
      throw new Error(`Matrix3 requires 9 elements, got ${Array.from(elements ?? [])}`);
    }
    this.elements = new Float32Array(elements);
  }

  static identity(): Matrix3 {
    return new Matrix3([1, 0, 0, 0, 1, 0, 0, 0, 1]);
  }

  static translation(x: number, y: number): Matrix3 {
    return new Matrix3([1, 0, 0, 0, 1, 0, x, y, 1]);
  }

  static scaling(x: number, y: number): Matrix3 {
    return new Matrix3([x, 0, 0, 0, y, 0, 0, 0, 1]);
  }

  /** A rotation in radians or by an `Angle`, mapping points as `Angle.rotate_point`. */
  static rotation(angle: number | Angle): Matrix3 {
    const [c, s] = cos_sin(angle);
    return new Matrix3([c, -s, 0, s, c, 0, 0, 0, 1]);
  }

  /** Reads a 2D canvas matrix. */
  static from_DOMMatrix(m: {
    m11: number;
    m12: number;
    m14: number;
    m21: number;
    m22: number;
    m24: number;
    m41: number;
    m42: number;
    m44: number;
  }): Matrix3 {
    return new Matrix3([m.m11, m.m12, m.m14, m.m21, m.m22, m.m24, m.m41, m.m42, m.m44]);
  }

  /** The 2D canvas matrix (a, b, c, d, e, f) = (e0, e1, e3, e4, e6, e7). */
  to_DOMMatrix(): DOMMatrix {
    const e = this.elements;
    return new DOMMatrix([e[0], e[1], e[3], e[4], e[6], e[7]]);
  }

  copy(): Matrix3 {
    return new Matrix3(this.elements);
  }

  /** Replaces this matrix by b × this (b acts first) and returns it. */
  multiply_self(b: Matrix3): Matrix3 {
    const a = this.elements;
    const m = b.elements;
    const a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6], a7 = a[7], a8 = a[8];
    for (let r = 0; r < 9; r += 3) {
      const m0 = m[r], m1 = m[r + 1], m2 = m[r + 2];
      a[r] = m0 * a0 + m1 * a3 + m2 * a6;
      a[r + 1] = m0 * a1 + m1 * a4 + m2 * a7;
      a[r + 2] = m0 * a2 + m1 * a5 + m2 * a8;
    }
    return this;
  }

  translate_self(x: number, y: number): Matrix3 {
    return this.multiply_self(Matrix3.translation(x, y));
  }

  scale_self(x: number, y: number): Matrix3 {
    return this.multiply_self(Matrix3.scaling(x, y));
  }

  rotate_self(angle: number | Angle): Matrix3 {
    return this.multiply_self(Matrix3.rotation(angle));
  }

  transform(v: Vec2): Vec2 {
    const e = this.elements;
    return new Vec2(v.x * e[0] + v.y * e[3] + e[6], v.x * e[1] + v.y * e[4] + e[7]);
  }

  /** Maps a sequence of points lazily. */
  *transform_all(points: Iterable<Vec2>): Generator<Vec2> {
    for (const p of points) yield this.transform(p);
  }

  /** The general inverse; a singular matrix gives non-finite elements. */
  inverse(): Matrix3 {
    const [a, b, c, d, e, f, g, h, i] = this.elements;
    const A = e * i - f * h;
    const B = -(d * i - f * g);
    const C = d * h - e * g;
    const det = a * A + b * B + c * C;
    const inv = 1 / det;
    return new Matrix3([
      A * inv,
      -(b * i - c * h) * inv,
      (b * f - c * e) * inv,
      B * inv,
      (a * i - c * g) * inv,
      -(a * f - c * d) * inv,
      C * inv,
      -(a * h - b * g) * inv,
      (a * e - b * d) * inv,
    ]);
  }
}
