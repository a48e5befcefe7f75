// The one back end: records shapes as Path2D objects in world coordinates
// with their CSS colour text, once, and replays the recorded paths on the
// canvas's 2D context with the camera matrix. Replaying sets one transform
// per layer, which keeps panning and zooming cheap.
//
// The browser's cost is per fill or stroke call far more than per shape, so
// a shape drawn in the same style as the one before it (fill, stroke, width)
// joins that shape's path, up to SHAPES_PER_COMMAND shapes: a layer of a
// thousand pads replays as a few dozen calls. Each command keeps the box of
// its shapes; with `cull` set (by a view zoomed in on part of its drawing) a
// replay skips the commands wholly outside the canvas. The renderer keeps
// the cost of the shapes replayed onto the canvas since it was cleared, as a
// measure of what the picture costs to draw again.
import { Color } from "../base/color.ts";
import { Angle } from "../base/math/angle.ts";
import { BBox } from "../base/math/bbox.ts";
import { Matrix3 } from "../base/math/matrix3.ts";
import { Vec2 } from "../base/math/vec2.ts";
import { RenderLayer, Renderer } from "./renderer.ts";
import { Arc, Circle, Polygon, Polyline } from "./shapes.ts";

/** Text smaller than this on screen (CSS pixels) cannot be read and is left out. */
export const MIN_READABLE_TEXT_PX = 7;
/** Shapes in one command at most; consecutive shapes lie close together, so the commands stay small enough to cull. */
export const SHAPES_PER_COMMAND = 64;
/** Bitmap pixels around the canvas that culling keeps, for anti-aliased edges. */
const CULL_MARGIN_PX = 2;
/**
 * The replay cost of a shape stroked wider than a bitmap pixel, where a
 * filled shape costs 1: the browser outlines such a stroke before filling
 * it, and draws a thinner one directly. Measured in chromium's software
 * canvas: about 8 µs a wide stroke, 2 µs a filled pad, 1 µs a thin stroke.
 */
export const WIDE_STROKE_COST = 4;

/**
 * Recorded shapes of one style: a world-space path of one or more shapes,
 * their fill or stroke CSS text, the stroke width (mm) and, for the shapes
 * of a text that needs to be readable, the text's height (mm; 0 otherwise).
 * `bbox` holds every shape with its full stroke width (absent while no
 * shape has finite coordinates, that is while the path draws nothing);
 * `shapes` counts them.
 */
export class DrawCommand {
  shapes = 1;

  constructor(
    public path: Path2D,
    public fill: string | undefined,
    public stroke: string | undefined,
    public stroke_width: number,
    public text_height = 0,
    public bbox?: BBox,
  ) {}

  /** True when one more shape of this style may join the command's path. */
  takes(fill: string | undefined, stroke: string | undefined, width: number, text_height: number): boolean {
    return (
      this.shapes < SHAPES_PER_COMMAND &&
      this.fill === fill &&
      this.stroke === stroke &&
      this.stroke_width === width &&
      this.text_height === text_height
    );
  }

  render(ctx: CanvasRenderingContext2D): void {
    ctx.fillStyle = this.fill ?? "black";
    ctx.strokeStyle = this.stroke ?? "black";
    // Set on every command: a width of 0 would otherwise be ignored by the
    // context, which would stroke with the width left by the command before.
    ctx.lineWidth = this.stroke_width;
    if (this.fill) ctx.fill(this.path);
    if (this.stroke && this.stroke_width > 0) ctx.stroke(this.path);
  }
}

export class Canvas2dRenderLayer extends RenderLayer {
  commands: DrawCommand[] = [];

  constructor(
    public override readonly renderer: Canvas2DRenderer,
    name: string,
  ) {
    super(renderer, name);
  }

  override dispose(): void {
    this.clear();
  }

  clear(): void {
    this.commands = [];
  }

  render(camera: Matrix3, _depth: number, alpha = 1): void {
    const ctx = this.renderer.context;
    if (!ctx) throw new Error("No CanvasRenderingContext2D!");
    ctx.save();
    ctx.globalCompositeOperation = this.composite_operation;
    ctx.globalAlpha = alpha;
    // The device-pixel scaling set by clear_canvas, with the camera acting first.
    const to_bitmap = Matrix3.from_DOMMatrix(ctx.getTransform()).multiply_self(camera);
    const m = to_bitmap.elements;
    ctx.setTransform(m[0], m[1], m[3], m[4], m[6], m[7]);
    const { canvas, cull } = this.renderer;
    const view = cull ? world_view(to_bitmap, canvas.width, canvas.height) : undefined;
    // CSS and bitmap pixels per millimetre (the camera keeps lengths' proportions).
    const scale = length_scale(camera);
    const bitmap_scale = length_scale(to_bitmap);
    for (const command of this.commands) {
      if (command.text_height > 0 && command.text_height * scale < MIN_READABLE_TEXT_PX) continue;
      if (view && !(command.bbox && overlaps(command.bbox, view))) continue;
      command.render(ctx);
      const wide = command.stroke !== undefined && command.stroke_width * bitmap_scale > 1;
      this.renderer.replay_cost += command.shapes * (wide ? WIDE_STROKE_COST : 1);
    }
    ctx.globalCompositeOperation = "source-over";
    ctx.globalAlpha = 1;
    ctx.restore();
  }
}

export class Canvas2DRenderer extends Renderer {
  /** Replays leave out the commands wholly outside the canvas: for a view that shows a part of its drawing. */
  cull = false;
  /**
   * What the shapes replayed since the canvas was last cleared cost, in
   * filled shapes (a wide stroke counts WIDE_STROKE_COST): a measure of
   * what the picture on the canvas costs to draw again.
   */
  replay_cost = 0;
  #ctx?: CanvasRenderingContext2D;
  #layers: Canvas2dRenderLayer[] = [];
  #active?: Canvas2dRenderLayer;

  /** The 2D context; absent before `setup` and after `dispose`. */
  get context(): CanvasRenderingContext2D | undefined {
    return this.#ctx;
  }

  /**
   * A software-drawn 2D context (willReadFrequently). In WebKitGTK, whose GL
   * runs in software under Xvfb, the accelerated one drew the largest
   * footprints' re-fits four to five times slower (41–48 ms against 7–10 ms
   * at 1,924 pads) and a part's first picture up to three times slower, and
   * the first canvas of a session held the page's thread for about 300 ms
   * while the window composited it. The pictures match but for a few
   * pixels of anti-aliasing at edges.
   */
  async setup(): Promise<void> {
    const ctx = this.canvas.getContext("2d", { alpha: false, desynchronized: true, willReadFrequently: true });
    if (!ctx) throw new Error("Unable to create Canvas2d context");
    this.#ctx = ctx;
    this.update_canvas_size();
  }

  dispose(): void {
    this.#ctx = undefined;
    for (const layer of this.#layers) layer.dispose();
  }

  /** The bitmap size becomes the on-screen size times the device pixel ratio, set only on change. */
  update_canvas_size(): void {
    const dpr = window.devicePixelRatio;
    const rect = this.canvas.getBoundingClientRect();
    const width = Math.round(rect.width * dpr);
    const height = Math.round(rect.height * dpr);
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
  }

  clear_canvas(): void {
    this.update_canvas_size();
    const ctx = this.#ctx;
    if (!ctx) throw new Error("No CanvasRenderingContext2D!");
    const dpr = window.devicePixelRatio;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.scale(dpr, dpr);
    ctx.fillStyle = this.background_color.to_css();
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
    this.replay_cost = 0;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
  }

  start_layer(name: string): void {
    this.#active = new Canvas2dRenderLayer(this, name);
  }

  end_layer(): Canvas2dRenderLayer {
    const layer = this.#active;
    if (!layer) throw new Error("No active layer");
    this.#layers.push(layer);
    this.#active = undefined;
    return layer;
  }

  get layers(): Iterable<Canvas2dRenderLayer> {
    return this.#layers;
  }

  remove_layer(layer: RenderLayer): void {
    const i = this.#layers.indexOf(layer as Canvas2dRenderLayer);
    if (i >= 0) this.#layers.splice(i, 1);
  }

  /**
   * Adds a shape with the box `bbox` to the active layer: `trace` draws it
   * into a path, the last command's when that takes the style, else a new
   * one's (told by `fresh` that the path is empty).
   */
  #record(
    fill: Color | undefined,
    stroke: Color | undefined,
    width: number,
    bbox: BBox | undefined,
    trace: (path: Path2D, fresh: boolean) => void,
  ): void {
    const layer = this.#active;
    if (!layer) throw new Error("No active layer");
    const [fill_css, stroke_css, text_height] = [css(fill), css(stroke), this.state.text_height];
    const last = layer.commands.at(-1);
    if (last?.takes(fill_css, stroke_css, width, text_height)) {
      trace(last.path, false);
      last.shapes++;
      widen(last, bbox);
      return;
    }
    const path = new Path2D();
    trace(path, true);
    layer.commands.push(new DrawCommand(path, fill_css, stroke_css, width, text_height, bbox));
  }

  circle(circle: Circle): void;
  circle(center: Vec2, radius: number, color?: Color): void;
  circle(circle_or_center: Circle | Vec2, radius?: number, color?: Color): void {
    const c = this.prep_circle(circle_or_center, radius, color);
    if (c.color.is_transparent_black) return;
    const { x, y } = c.center;
    this.#record(c.color, undefined, 0, bounds([c.center], c.radius), (path, fresh) => {
      // A shape of its own: without the move the arc would join the path's last point.
      if (!fresh) path.moveTo(x + c.radius, y);
      path.arc(x, y, c.radius, 0, Math.PI * 2);
    });
  }

  arc(arc: Arc): void;
  arc(center: Vec2, radius: number, start_angle?: Angle, end_angle?: Angle, width?: number, color?: Color): void;
  arc(arc_or_center: Arc | Vec2, radius?: number, start_angle?: Angle, end_angle?: Angle, width?: number, color?: Color): void {
    this.line(this.prep_arc(arc_or_center, radius, start_angle, end_angle, width, color));
  }

  line(line: Polyline): void;
  line(points: Vec2[], width?: number, color?: Color): void;
  line(line_or_points: Polyline | Vec2[], width?: number, color?: Color): void {
    const l = this.prep_line(line_or_points, width, color);
    if (l.color.is_transparent_black) return;
    this.#record(undefined, l.color, l.width, bounds(l.points, l.width), (path) =>
      l.points.forEach((p, i) => (i === 0 ? path.moveTo(p.x, p.y) : path.lineTo(p.x, p.y))),
    );
  }

  polygon(polygon: Polygon): void;
  polygon(points: Vec2[], color?: Color): void;
  polygon(polygon_or_points: Polygon | Vec2[], color?: Color): void {
    const p = this.prep_polygon(polygon_or_points, color);
    if (p.color.is_transparent_black) return;
    // Shapes sharing a path are filled by the non-zero rule: each goes round
    // the way the circles do (clockwise on screen), so overlaps add up and
    // never cancel out.
    const points = signed_area(p.points) < 0 ? [...p.points].reverse() : p.points;
    this.#record(p.color, undefined, 0, bounds(points), (path) => {
      points.forEach((q, i) => (i === 0 ? path.moveTo(q.x, q.y) : path.lineTo(q.x, q.y)));
      path.closePath();
    });
  }
}

/** Twice the signed area of a polygon; positive when it goes round as the canvas's arcs do. */
function signed_area(points: Vec2[]): number {
  let sum = 0;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    sum += points[j].x * points[i].y - points[i].x * points[j].y;
  }
  return sum;
}

/** The factor by which a matrix without shear scales lengths. */
function length_scale(m: Matrix3): number {
  const e = m.elements;
  return Math.sqrt(Math.abs(e[0] * e[4] - e[1] * e[3]));
}

/** The world box that the bitmap (with a margin) shows under `to_bitmap`. */
function world_view(to_bitmap: Matrix3, width: number, height: number): BBox {
  const inverse = to_bitmap.inverse();
  const [x0, y0, x1, y1] = [-CULL_MARGIN_PX, -CULL_MARGIN_PX, width + CULL_MARGIN_PX, height + CULL_MARGIN_PX];
  const corners = [new Vec2(x0, y0), new Vec2(x1, y0), new Vec2(x1, y1), new Vec2(x0, y1)];
  return BBox.from_points(inverse.transform_all(corners));
}

function overlaps(a: BBox, b: BBox): boolean {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

/**
 * The box of the points that the canvas draws (it skips a point with a
 * non-finite coordinate), grown by `grow`; none when no point is left.
 */
function bounds(points: Vec2[], grow = 0): BBox | undefined {
  let [x1, y1, x2, y2] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const { x, y } of points) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
    if (x < x1) x1 = x;
    if (x > x2) x2 = x;
    if (y < y1) y1 = y;
    if (y > y2) y2 = y;
  }
  if (x1 === Infinity || !Number.isFinite(grow)) return undefined;
  return new BBox(x1 - grow, y1 - grow, x2 - x1 + 2 * grow, y2 - y1 + 2 * grow);
}

/** Widens a command's box, in place, to hold `box`. */
function widen(command: DrawCommand, box: BBox | undefined): void {
  const own = command.bbox;
  if (!own || !box) {
    command.bbox = own ?? box;
    return;
  }
  const [x2, y2] = [Math.max(own.x + own.w, box.x + box.w), Math.max(own.y + own.h, box.y + box.h)];
  own.x = Math.min(own.x, box.x);
  own.y = Math.min(own.y, box.y);
  own.w = x2 - own.x;
  own.h = y2 - own.y;
}

/** A colour's CSS text; a frozen colour (the theme's) is converted once. */
const FROZEN_CSS = new WeakMap<Color, string>();
function css(color: Color | undefined): string | undefined {
  if (!color) return undefined;
  if (!Object.isFrozen(color)) return color.to_css();
  let text = FROZEN_CSS.get(color);
  if (text === undefined) FROZEN_CSS.set(color, (text = color.to_css()));
  return text;
}
