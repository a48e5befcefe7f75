// Stand-ins for the web platform's Path2D and 2D context in Node tests:
// both record the calls made on them, so replay rules can be checked.

export class FakePath2D {
  ops: [string, ...number[]][] = [];
  moveTo(x: number, y: number) {
    this.ops.push(["moveTo", x, y]);
  }
  lineTo(x: number, y: number) {
    this.ops.push(["lineTo", x, y]);
  }
  arc(x: number, y: number, r: number, a0: number, a1: number) {
    this.ops.push(["arc", x, y, r, a0, a1]);
  }
  closePath() {
    this.ops.push(["closePath"]);
  }
}

interface Transform {
  a: number;
  b: number;
  c: number;
  d: number;
  e: number;
  f: number;
}

/** Records fills and strokes with the style and transform in force at the time. */
export class FakeContext2D {
  fillStyle = "";
  strokeStyle = "";
  lineWidth = 1;
  lineCap = "butt";
  lineJoin = "miter";
  globalAlpha = 1;
  globalCompositeOperation = "source-over";
  transform: Transform = { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };
  calls: {
    op: string;
    style?: string;
    width?: number;
    path?: FakePath2D;
    transform?: Transform;
    alpha?: number;
    image?: unknown;
  }[] = [];
  #saved: Transform[] = [];

  save() {
    this.#saved.push({ ...this.transform });
    this.calls.push({ op: "save" });
  }
  restore() {
    this.transform = this.#saved.pop() ?? this.transform;
    this.calls.push({ op: "restore" });
  }
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number) {
    this.transform = { a, b, c, d, e, f };
  }
  scale(x: number, y: number) {
    const t = this.transform;
    this.transform = { ...t, a: t.a * x, b: t.b * x, c: t.c * y, d: t.d * y };
  }
  getTransform() {
    const t = this.transform;
    return { m11: t.a, m12: t.b, m14: 0, m21: t.c, m22: t.d, m24: 0, m41: t.e, m42: t.f, m44: 1 };
  }
  fillRect(x: number, y: number, w: number, h: number) {
    this.calls.push({ op: `fillRect ${x} ${y} ${w} ${h}`, style: this.fillStyle });
  }
  fill(path: FakePath2D) {
    this.calls.push({ op: "fill", style: this.fillStyle, path, transform: { ...this.transform }, alpha: this.globalAlpha });
  }
  stroke(path: FakePath2D) {
    this.calls.push({ op: "stroke", style: this.strokeStyle, width: this.lineWidth, path, transform: { ...this.transform } });
  }
  drawImage(image: unknown, x: number, y: number) {
    this.calls.push({ op: `drawImage ${x} ${y}`, image, transform: { ...this.transform } });
  }
}

/** A canvas element stand-in of the given CSS size that hands out one fake context. */
export function fakeCanvas(css_width: number, css_height: number, context: FakeContext2D | null = new FakeContext2D()) {
  return {
    width: 300,
    height: 150,
    style: {} as Record<string, string>,
    getBoundingClientRect: () => ({ width: css_width, height: css_height }),
    getContext: () => context,
  };
}

type Listener = (event: unknown) => void;

/**
 * A canvas element stand-in for views that make their own canvas: it keeps
 * its listeners (with their options) so tests can dispatch events, and
 * records pointer capture. Its on-screen box sits at `left`, `top`.
 */
export class FakeCanvasElement {
  width = 300;
  height = 150;
  style: Record<string, string> = {};
  classes = new Set<string>();
  classList = { add: (...names: string[]) => names.forEach((n) => this.classes.add(n)) };
  listeners = new Map<string, { fn: Listener; options?: unknown }[]>();
  captured = new Set<number>();
  left = 0;
  top = 0;

  constructor(public context: FakeContext2D = new FakeContext2D()) {}

  addEventListener(type: string, fn: Listener, options?: unknown) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), { fn, options }]);
  }
  /** Dispatches an event object; returns whether a listener cancelled its default action. */
  dispatch(type: string, init: Record<string, unknown> = {}): boolean {
    let cancelled = false;
    const event = { type, preventDefault: () => (cancelled = true), ...init };
    for (const { fn } of this.listeners.get(type) ?? []) fn(event);
    return cancelled;
  }
  getBoundingClientRect() {
    const w = parseFloat(this.style["width"] ?? "0");
    const h = parseFloat(this.style["height"] ?? "0");
    return { left: this.left, top: this.top, width: w, height: h };
  }
  getContext() {
    return this.context;
  }
  setPointerCapture(id: number) {
    this.captured.add(id);
  }
  releasePointerCapture(id: number) {
    this.captured.delete(id);
  }
  hasPointerCapture(id: number) {
    return this.captured.has(id);
  }
}
