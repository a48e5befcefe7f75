// An axis-aligned box: top-left corner (x, y), width and height (never
// negative after construction) and the item it belongs to (`context`).
import { Vec2 } from "./vec2.ts";

export class BBox {
  x: number;
  y: number;
  w: number;
  h: number;
  context?: unknown;

  /** A negative width moves x left by it and turns positive; the same for height. */
  constructor(x = 0, y = 0, w = 0, h = 0, context?: unknown) {
    if (w < 0) {
      x += w;
      w = -w;
    }
    if (h < 0) {
      y += h;
      h = -h;
    }
    this.x = x;
    this.y = y;
    this.w = w;
    this.h = h;
    this.context = context;
  }

  static from_corners(x1: number, y1: number, x2: number, y2: number, context?: unknown): BBox {
    return new BBox(Math.min(x1, x2), Math.min(y1, y2), Math.abs(x2 - x1), Math.abs(y2 - y1), context);
  }

  static from_points(points: Iterable<Vec2>, context?: unknown): BBox {
    let x1 = Infinity;
    let y1 = Infinity;
    let x2 = -Infinity;
    let y2 = -Infinity;
    let any = false;
    for (const p of points) {
      any = true;
      x1 = Math.min(x1, p.x);
      y1 = Math.min(y1, p.y);
      x2 = Math.max(x2, p.x);
      y2 = Math.max(y2, p.y);
    }
    if (!any) return new BBox(0, 0, 0, 0);
    return BBox.from_corners(x1, y1, x2, y2, context);
  }

  /** The union of the valid, finite boxes; (0, 0, 0, 0) with the context when there is none. */
  static combine(boxes: Iterable<BBox>, context?: unknown): BBox {
    let x1 = Infinity;
    let y1 = Infinity;
    let x2 = -Infinity;
    let y2 = -Infinity;
    let any = false;
    for (const b of boxes) {
      // A box with a non-finite field (from a degenerate item) would blow up the union.
      if (!b.valid || !(Number.isFinite(b.x) && Number.isFinite(b.y) && Number.isFinite(b.w) && Number.isFinite(b.h))) continue;
      any = true;
      x1 = Math.min(x1, b.x);
      y1 = Math.min(y1, b.y);
      x2 = Math.max(x2, b.x2);
      y2 = Math.max(y2, b.y2);
    }
    if (!any) return new BBox(0, 0, 0, 0, context);
    return BBox.from_corners(x1, y1, x2, y2, context);
  }

  copy(): BBox {
    return new BBox(this.x, this.y, this.w, this.h, this.context);
  }

  /** True when the width or the height is non-zero and both are defined. */
  get valid(): boolean {
    return (this.w !== 0 || this.h !== 0) && this.w !== undefined && this.h !== undefined;
  }

  get x2(): number {
    return this.x + this.w;
  }

  set x2(v: number) {
    this.w = v - this.x;
    if (this.w < 0) {
      this.x += this.w;
      this.w = -this.w;
    }
  }

  get y2(): number {
    return this.y + this.h;
  }

  set y2(v: number) {
    this.h = v - this.y;
    if (this.h < 0) {
      this.y += this.h;
      this.h = -this.h;
    }
  }

  get start(): Vec2 {
    return new Vec2(this.x, this.y);
  }

  /** Moves the top-left corner and keeps the size. */
  set start(v: Vec2) {
    this.x = v.x;
    this.y = v.y;
  }

  get end(): Vec2 {
    return new Vec2(this.x2, this.y2);
  }

  set end(v: Vec2) {
    this.x2 = v.x;
    this.y2 = v.y;
  }

  get top_left(): Vec2 {
    return this.start;
  }

  get top_right(): Vec2 {
    return new Vec2(this.x2, this.y);
  }

  get bottom_left(): Vec2 {
    return new Vec2(this.x, this.y2);
  }

  get bottom_right(): Vec2 {
    return this.end;
  }

  get center(): Vec2 {
    return new Vec2(this.x + this.w / 2, this.y + this.h / 2);
  }

  /** Larger by dx left and right and by dy (default dx) above and below. */
  grow(dx: number, dy: number = dx): BBox {
    return new BBox(this.x - dx, this.y - dy, this.w + dx * 2, this.h + dy * 2, this.context);
  }

  /** Mirrored about the x axis; the context is not kept. */
  mirror_vertical(): BBox {
    return new BBox(this.x, -this.y - this.h, this.w, this.h);
  }

  toString(): string {
    return `BBox(${this.x}, ${this.y}, ${this.w}, ${this.h})`;
  }
}
