// The abstract retained-mode renderer. Painters issue shapes once per
// document; a back end records them into render layers that the view
// replays as often as it likes. This module owns the state stack, the
// measured bounding boxes and the preparation every shape goes through
// before a back end records it (default colours, the state matrix); the
// back end owns recording and replay.
import { Color } from "../base/color.ts";
import { Angle } from "../base/math/angle.ts";
import { Arc as MathArc } from "../base/math/arc.ts";
import { BBox } from "../base/math/bbox.ts";
import { Matrix3 } from "../base/math/matrix3.ts";
import { Vec2 } from "../base/math/vec2.ts";
import { Arc, Circle, Polygon, Polyline } from "./shapes.ts";

/**
 * One level of the renderer state. Stroke width in millimetres.
 * `text_height` (mm) marks the shapes of a text that is only worth drawing
 * when it can be read: a back end may leave them out while that height is
 * below a readable size on screen. 0 marks drawing that always shows.
 */
export class RenderState {
  constructor(
    public matrix: Matrix3 = Matrix3.identity(),
    public fill: Color = Color.black,
    public stroke: Color = Color.black,
    public stroke_width: number = 0,
    public flipped: boolean = false,
    public text_height: number = 0,
  ) {}

  copy(): RenderState {
    return new RenderState(
      this.matrix.copy(),
      this.fill.copy(),
      this.stroke.copy(),
      this.stroke_width,
      this.flipped,
      this.text_height,
    );
  }
}

/** A stack of render states that starts with one default state. */
export class RenderStateStack {
  #stack: RenderState[] = [new RenderState()];

  get top(): RenderState {
    return this.#stack[this.#stack.length - 1];
  }

  get matrix(): Matrix3 {
    return this.top.matrix;
  }
  set matrix(m: Matrix3) {
    this.top.matrix = m;
  }
  get fill(): Color {
    return this.top.fill;
  }
  set fill(c: Color) {
    this.top.fill = c;
  }
  get stroke(): Color {
    return this.top.stroke;
  }
  set stroke(c: Color) {
    this.top.stroke = c;
  }
  get stroke_width(): number {
    return this.top.stroke_width;
  }
  set stroke_width(w: number) {
    this.top.stroke_width = w;
  }
  get flipped(): boolean {
    return this.top.flipped;
  }
  set flipped(f: boolean) {
    this.top.flipped = f;
  }
  get text_height(): number {
    return this.top.text_height;
  }
  set text_height(h: number) {
    this.top.text_height = h;
  }

  /** Composes m into the top matrix so that m acts first (an item inside its parent). */
  multiply(m: Matrix3): void {
    this.top.matrix.multiply_self(m);
  }

  push(): void {
    this.#stack.push(this.top.copy());
  }

  pop(): void {
    this.#stack.pop();
  }
}

/** A recorded layer of graphics, replayed by `render`. */
export abstract class RenderLayer {
  composite_operation: GlobalCompositeOperation = "source-over";

  constructor(
    public readonly renderer: Renderer,
    public readonly name: string,
  ) {}

  /** Removes this layer from its renderer. */
  dispose(): void {
    this.renderer.remove_layer(this);
  }

  abstract clear(): void;

  /** Replays the layer with the camera matrix; `alpha` is the global alpha. */
  abstract render(camera: Matrix3, depth: number, alpha?: number): void;
}

/** A colour, or the fallback when it is missing or transparent black. */
function or_state(color: Color | undefined, fallback: Color | undefined): Color {
  if (!color || color.is_transparent_black) return fallback ?? Color.transparent_black;
  return color;
}

export abstract class Renderer {
  state = new RenderStateStack();
  #background_color: Color = Color.black;
  #bbox?: BBox;
  /** The measured box without what was drawn as text. */
  #bbox_without_texts?: BBox;
  /** The box of each text drawn since the measured box began, one per outermost `draw_texts`. */
  #text_bboxes: BBox[] = [];
  /** The box of the text being drawn. */
  #text_bbox?: BBox;
  #text_depth = 0;

  constructor(public readonly canvas: HTMLCanvasElement) {}

  get background_color(): Color {
    return this.#background_color;
  }

  /** Also sets the canvas element's CSS background. */
  set background_color(color: Color) {
    this.#background_color = color;
    if (this.canvas?.style) this.canvas.style.backgroundColor = color.to_css();
  }

  abstract setup(): Promise<void>;
  abstract dispose(): void;
  abstract update_canvas_size(): void;
  abstract clear_canvas(): void;

  /** Begins a measured box at (0, 0, 0, 0). */
  start_bbox(): void {
    this.#bbox = new BBox(0, 0, 0, 0);
    this.#bbox_without_texts = new BBox(0, 0, 0, 0);
    this.#text_bboxes = [];
  }

  /** Widens the measured box, and outside `draw_texts` the box without texts; nothing when no box is being measured. */
  add_bbox(bbox: BBox): void {
    if (!this.#bbox) return;
    this.#bbox = BBox.combine([this.#bbox, bbox], bbox.context);
    if (this.#text_depth === 0) this.#bbox_without_texts = BBox.combine([this.#bbox_without_texts!, bbox], bbox.context);
    else if (this.#text_bbox) this.#text_bbox = BBox.combine([this.#text_bbox, bbox]);
  }

  /**
   * Runs `draw` as the drawing of one text: it widens the measured box, but
   * not the box without texts, and its own box joins `text_bboxes` (calls
   * nested inside it belong to the same text).
   */
  draw_texts(draw: () => void): void {
    const outermost = this.#text_depth === 0 && this.#bbox !== undefined;
    if (outermost) this.#text_bbox = new BBox(0, 0, 0, 0);
    this.#text_depth++;
    try {
      draw();
    } finally {
      this.#text_depth--;
      if (outermost) {
        if (this.#text_bbox!.valid) this.#text_bboxes.push(this.#text_bbox!);
        this.#text_bbox = undefined;
      }
    }
  }

  /** The box of each text drawn inside the box being measured; fails with "No current bbox" when none was started. */
  get text_bboxes(): BBox[] {
    if (!this.#bbox) throw new Error("No current bbox");
    return this.#text_bboxes.map((b) => b.copy());
  }

  /** The box being measured, without what was drawn through `draw_texts`; fails with "No current bbox" when none was started. */
  get bbox_without_texts(): BBox {
    if (!this.#bbox_without_texts || !this.#bbox) throw new Error("No current bbox");
    return this.#bbox_without_texts.copy();
  }

  /** The points mapped by the state matrix. */
  #mapped(points: Vec2[]): Vec2[] {
    const matrix = this.state.matrix;
    const mapped: Vec2[] = [];
    for (const p of points) mapped.push(matrix.transform(p));
    return mapped;
  }

  /** The measured box with `context` as its item; fails with "No current bbox" when none was started. */
  end_bbox(context: unknown): BBox {
    const bbox = this.#bbox;
    if (!bbox) throw new Error("No current bbox");
    bbox.context = context;
    this.#bbox = undefined;
    this.#bbox_without_texts = undefined;
    this.#text_bboxes = [];
    return bbox;
  }

  abstract start_layer(name: string): void;
  /** Finishes the active layer; fails with "No active layer" when none is open. */
  abstract end_layer(): RenderLayer;
  abstract get layers(): Iterable<RenderLayer>;
  abstract remove_layer(layer: RenderLayer): void;

  abstract circle(circle: Circle): void;
  abstract circle(center: Vec2, radius: number, color?: Color): void;
  abstract arc(arc: Arc): void;
  abstract arc(center: Vec2, radius: number, start_angle?: Angle, end_angle?: Angle, width?: number, color?: Color): void;
  abstract line(line: Polyline): void;
  abstract line(points: Vec2[], width?: number, color?: Color): void;
  abstract polygon(polygon: Polygon): void;
  abstract polygon(points: Vec2[], color?: Color): void;

  /** Text reaches the renderer as lines; glyph lists are ignored. */
  glyphs(_glyphs: unknown[]): void {}

  /** The circle with its colour resolved and its centre mapped; measures it. */
  protected prep_circle(circle_or_center: Circle | Vec2, radius?: number, color?: Color): Circle {
    const circle =
      circle_or_center instanceof Circle
        ? circle_or_center
        : new Circle(circle_or_center, radius ?? 0, color ?? this.state.fill);
    circle.color = or_state(circle.color, this.state.fill);
    circle.center = this.state.matrix.transform(circle.center);
    const r = new Vec2(circle.radius, circle.radius);
    this.add_bbox(BBox.from_points([circle.center.sub(r), circle.center.add(r)]));
    return circle;
  }

  /** The arc as a line through its polyline, with its width and colour resolved. */
  protected prep_arc(
    arc_or_center: Arc | Vec2,
    radius?: number,
    start_angle?: Angle,
    end_angle?: Angle,
    width?: number,
    color?: Color,
  ): Polyline {
    const arc =
      arc_or_center instanceof Arc
        ? arc_or_center
        : new Arc(
            arc_or_center,
            radius ?? 0,
            start_angle ?? new Angle(0),
            end_angle ?? new Angle(Math.PI * 2),
            width ?? this.state.stroke_width,
            color ?? this.state.stroke,
          );
    arc.color = or_state(arc.color, this.state.stroke);
    const math = new MathArc(arc.center, arc.radius, arc.start_angle, arc.end_angle, arc.width);
    return new Polyline(math.to_polyline(), arc.width, arc.color);
  }

  /** The line with its width and colour resolved and its points mapped; measures it grown by the width. */
  protected prep_line(line_or_points: Polyline | Vec2[], width?: number, color?: Color): Polyline {
    const line =
      line_or_points instanceof Polyline
        ? line_or_points
        : new Polyline(line_or_points, width ?? this.state.stroke_width, color ?? this.state.stroke);
    line.color = or_state(line.color, this.state.stroke);
    line.points = this.#mapped(line.points);
    this.add_bbox(BBox.from_points(line.points).grow(line.width));
    return line;
  }

  /** The polygon with its colour resolved and its points mapped; measures it. */
  protected prep_polygon(polygon_or_points: Polygon | Vec2[], color?: Color): Polygon {
    const polygon =
      polygon_or_points instanceof Polygon
        ? polygon_or_points
        : new Polygon(polygon_or_points, color ?? this.state.fill);
    polygon.color = or_state(polygon.color, this.state.fill);
    polygon.points = this.#mapped(polygon.points);
    this.add_bbox(BBox.from_points(polygon.points));
    return polygon;
  }
}
