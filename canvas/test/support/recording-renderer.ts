// A renderer for Node tests that keeps every prepared shape with exact
// numbers: points after the state matrix, widths, CSS colours and the name
// of the layer it was drawn on. Shapes whose colour resolves to transparent
// black are kept too (the Canvas 2D back end would record nothing), marked
// `transparent`, so tests see what was measured as well as what shows.
import type { Color } from "../../src/base/color.ts";
import type { Angle } from "../../src/base/math/angle.ts";
import type { Vec2 } from "../../src/base/math/vec2.ts";
import { RenderLayer, Renderer } from "../../src/graphics/renderer.ts";
import type { Arc, Circle, Polygon, Polyline } from "../../src/graphics/shapes.ts";

export interface RecordedShape {
  layer: string;
  kind: "circle" | "line" | "polygon";
  points: { x: number; y: number }[];
  radius?: number;
  width?: number;
  color: string;
  transparent: boolean;
}

export class RecordingLayer extends RenderLayer {
  shapes: RecordedShape[] = [];
  clear(): void {
    this.shapes = [];
  }
  render(): void {}
}

const xy = (p: Vec2) => ({ x: p.x, y: p.y });

export class RecordingRenderer extends Renderer {
  #layers: RecordingLayer[] = [];
  #active?: RecordingLayer;
  /** Every shape in drawing order, over all layers. */
  shapes: RecordedShape[] = [];

  constructor() {
    super(undefined as unknown as HTMLCanvasElement);
  }

  async setup(): Promise<void> {}
  dispose(): void {}
  update_canvas_size(): void {}
  clear_canvas(): void {}

  start_layer(name: string): void {
    this.#active = new RecordingLayer(this, name);
  }
  end_layer(): RecordingLayer {
    const layer = this.#active;
    if (!layer) throw new Error("No active layer");
    this.#layers.push(layer);
    this.#active = undefined;
    return layer;
  }
  get layers(): Iterable<RecordingLayer> {
    return this.#layers;
  }
  remove_layer(layer: RenderLayer): void {
    this.#layers = this.#layers.filter((l) => l !== layer);
  }

  #keep(shape: Omit<RecordedShape, "layer" | "color" | "transparent">, color: Color): void {
    const layer = this.#active;
    if (!layer) throw new Error("No active layer");
    const recorded = { layer: layer.name, ...shape, color: color.to_css(), transparent: color.is_transparent_black };
    layer.shapes.push(recorded);
    this.shapes.push(recorded);
  }

  circle(circle: Circle): void;
  circle(center: Vec2, radius: number, color?: Color): void;
  circle(a: Circle | Vec2, radius?: number, color?: Color): void {
    const c = this.prep_circle(a, radius, color);
    this.#keep({ kind: "circle", points: [xy(c.center)], radius: c.radius }, c.color);
  }
  arc(arc: Arc): void;
  arc(center: Vec2, radius: number, start_angle?: Angle, end_angle?: Angle, width?: number, color?: Color): void;
  arc(a: Arc | Vec2, radius?: number, start?: Angle, end?: Angle, width?: number, color?: Color): void {
    this.line(this.prep_arc(a, radius, start, end, width, color));
  }
  line(line: Polyline): void;
  line(points: Vec2[], width?: number, color?: Color): void;
  line(a: Polyline | Vec2[], width?: number, color?: Color): void {
    const l = this.prep_line(a, width, color);
    this.#keep({ kind: "line", points: l.points.map(xy), width: l.width }, l.color);
  }
  polygon(polygon: Polygon): void;
  polygon(points: Vec2[], color?: Color): void;
  polygon(a: Polygon | Vec2[], color?: Color): void {
    const p = this.prep_polygon(a, color);
    this.#keep({ kind: "polygon", points: p.points.map(xy) }, p.color);
  }

  /** The visible shapes drawn on one layer. */
  on(layer: string): RecordedShape[] {
    return this.shapes.filter((s) => s.layer === layer && !s.transparent);
  }
}
