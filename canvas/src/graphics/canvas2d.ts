// The one back end: records each shape as a Path2D in world coordinates
// with its CSS colour text, once, and replays the recorded paths on the
// canvas's 2D context with the camera matrix. Replaying sets one transform
// per layer, which keeps panning and zooming cheap.
import { Color } from "../base/color.ts";
import { Angle } from "../base/math/angle.ts";
import { Matrix3 } from "../base/math/matrix3.ts";
import { Vec2 } from "../base/math/vec2.ts";
import { RenderLayer, Renderer } from "./renderer.ts";
import { Arc, Circle, Polygon, Polyline } from "./shapes.ts";

/** One recorded shape: a world-space path, its fill or stroke CSS text and the stroke width (mm). */
export class DrawCommand {
  constructor(
    public path: Path2D,
    public fill: string | undefined,
    public stroke: string | undefined,
    public stroke_width: number,
  ) {}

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
    const m = Matrix3.from_DOMMatrix(ctx.getTransform()).multiply_self(camera).elements;
    ctx.setTransform(m[0], m[1], m[3], m[4], m[6], m[7]);
    for (const command of this.commands) command.render(ctx);
    ctx.globalCompositeOperation = "source-over";
    ctx.globalAlpha = 1;
    ctx.restore();
  }
}

export class Canvas2DRenderer extends Renderer {
  #ctx?: CanvasRenderingContext2D;
  #layers: Canvas2dRenderLayer[] = [];
  #active?: Canvas2dRenderLayer;

  /** The 2D context; absent before `setup` and after `dispose`. */
  get context(): CanvasRenderingContext2D | undefined {
    return this.#ctx;
  }

  async setup(): Promise<void> {
    const ctx = this.canvas.getContext("2d", { alpha: false, desynchronized: true });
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

  #record(path: Path2D, fill: Color | undefined, stroke: Color | undefined, width: number): void {
    const layer = this.#active;
    if (!layer) throw new Error("No active layer");
    layer.commands.push(new DrawCommand(path, fill?.to_css(), stroke?.to_css(), width));
  }

  circle(circle: Circle): void;
  circle(center: Vec2, radius: number, color?: Color): void;
  circle(circle_or_center: Circle | Vec2, radius?: number, color?: Color): void {
    const c = this.prep_circle(circle_or_center, radius, color);
    if (c.color.is_transparent_black) return;
    const path = new Path2D();
    path.arc(c.center.x, c.center.y, c.radius, 0, Math.PI * 2);
    this.#record(path, c.color, undefined, 0);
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
    const path = new Path2D();
    l.points.forEach((p, i) => (i === 0 ? path.moveTo(p.x, p.y) : path.lineTo(p.x, p.y)));
    this.#record(path, undefined, l.color, l.width);
  }

  polygon(polygon: Polygon): void;
  polygon(points: Vec2[], color?: Color): void;
  polygon(polygon_or_points: Polygon | Vec2[], color?: Color): void {
    const p = this.prep_polygon(polygon_or_points, color);
    if (p.color.is_transparent_black) return;
    const path = new Path2D();
    p.points.forEach((q, i) => (i === 0 ? path.moveTo(q.x, q.y) : path.lineTo(q.x, q.y)));
    path.closePath();
    this.#record(path, p.color, undefined, 0);
  }
}
