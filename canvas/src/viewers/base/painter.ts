// The painting framework shared by boards and schematics. A document
// painter sorts a document's items onto view layers through the item
// painters registered for their classes, then paints layer after layer
// into the renderer, keeping what each item drew on each layer as a
// measured box, with and without its texts. Styled (dashed, dotted) lines
// are cut into pieces here.
import { Logger } from "../../base/log.ts";
import type { Vec2 } from "../../base/math/vec2.ts";
import type { StrokeParams } from "../../kicad/common.ts";
import type { Renderer } from "../../graphics/renderer.ts";
import type { ViewLayer, ViewLayerSet } from "./view-layers.ts";

export const painter_log = new Logger("painter");

// biome-ignore lint: item classes are plain constructors of any shape.
export type ItemClass = abstract new (...args: any[]) => unknown;

export abstract class ItemPainter<Item = any, Theme = unknown> {
  /** The item classes this painter draws (matched exactly, not by subclass). */
  abstract readonly classes: readonly ItemClass[];
  /** Whether the items are texts, which the boxes without texts leave out. */
  readonly draws_texts: boolean = false;

  constructor(
    public readonly view_painter: DocumentPainter<Theme>,
    public readonly gfx: Renderer,
  ) {}

  /** The names of the view layers the item is drawn on. */
  abstract layers_for(item: Item): string[];

  /** Draws the part of the item that belongs on `layer`. */
  abstract paint(layer: ViewLayer, item: Item, ...rest: unknown[]): void;

  get theme(): Theme {
    return this.view_painter.theme;
  }
}

export interface PaintableDocument {
  items(): Iterable<unknown>;
}

export class DocumentPainter<Theme = unknown> {
  #painters = new Map<unknown, ItemPainter<any, Theme>>();

  constructor(
    public readonly gfx: Renderer,
    public readonly layers: ViewLayerSet,
    public readonly theme: Theme,
  ) {}

  /** Registers painters; a later painter for a class replaces an earlier one. */
  set painter_list(painters: ItemPainter<any, Theme>[]) {
    for (const painter of painters) for (const cls of painter.classes) this.#painters.set(cls, painter);
  }

  painter_for(item: unknown): ItemPainter<any, Theme> | undefined {
    return item ? this.#painters.get((item as object).constructor) : undefined;
  }

  layers_for(item: unknown): string[] | undefined {
    return this.painter_for(item)?.layers_for(item);
  }

  /** Sorts the document's items onto the view layers, then paints every layer in display order. */
  paint(document: PaintableDocument): void {
    painter_log.debug("Painting document");
    for (const item of document.items()) {
      const painter = this.painter_for(item);
      if (!painter) {
        painter_log.warn(`No painter found for ${(item as object)?.constructor?.name}`);
        continue;
      }
      for (const name of painter.layers_for(item)) this.layers.by_name(name)?.items.push(item);
    }
    for (const layer of this.layers.in_display_order()) this.paint_layer(layer);
    painter_log.debug("Painting done");
  }

  paint_layer(layer: ViewLayer): void {
    painter_log.debug(`Painting layer ${layer.name} with ${layer.items.length} items`);
    const bboxes = new Map();
    const without_texts = new Map();
    const texts = new Map();
    this.gfx.start_layer(layer.name);
    for (const item of layer.items) {
      this.gfx.start_bbox();
      this.paint_item(layer, item);
      without_texts.set(item, this.gfx.bbox_without_texts);
      const item_texts = this.gfx.text_bboxes;
      if (item_texts.length) texts.set(item, item_texts);
      bboxes.set(item, this.gfx.end_bbox(item));
    }
    layer.graphics = this.gfx.end_layer();
    layer.bboxes = bboxes;
    layer.bboxes_without_texts = without_texts;
    layer.text_bboxes_of = texts;
  }

  /** Paints one item through its painter; an item without one is skipped. */
  paint_item(layer: ViewLayer, item: unknown, ...rest: unknown[]): void {
    const painter = this.painter_for(item);
    if (painter?.draws_texts) this.gfx.draw_texts(() => painter.paint(layer, item, ...rest));
    else painter?.paint(layer, item, ...rest);
  }
}

type Pattern = ("dash" | "dot" | "gap")[];
const PATTERNS: Record<string, Pattern> = {
  dash: ["dash", "gap"],
  dot: ["dot", "gap"],
  dash_dot: ["dash", "gap", "dot", "gap"],
  dash_dot_dot: ["dash", "gap", "dot", "gap", "dot", "gap"],
};

export class StrokePainter {
  /**
   * Draws a polyline in the stroke's dash style through `draw_line`, which
   * gets point lists. Solid and default strokes go through whole; patterned
   * ones are cut per segment, restarting at each vertex; unknown styles and
   * patterned lines without a positive finite width draw nothing.
   */
  static line(points: Vec2[], width: number, params: StrokeParams, draw_line: (points: Vec2[]) => void): void {
    const type = params.stroke.type ?? "default";
    if (type === "solid" || type === "default") {
      draw_line(points);
      return;
    }
    const pattern = PATTERNS[type];
    // A width of 0 (or a bad one) would give zero lengths and a walk that never advances.
    if (!pattern || !(width > 0) || !Number.isFinite(width)) return;
    const length = { dash: params.dash_length(width), dot: params.dot_length(width), gap: params.gap_length(width) };
    const lengths = pattern.map((p) => length[p]);
    for (let i = 0; i + 1 < points.length; i++) {
      const a = points[i];
      const v = points[i + 1].sub(a);
      const len = v.magnitude;
      if (!(len > 0) || !Number.isFinite(len)) continue;
      const dir = v.multiply(1 / len);
      for (let pos = 0, k = 0; pos < len; k++) {
        const end = Math.min(pos + lengths[k % lengths.length], len);
        if (k % 2 === 0) draw_line([a.add(dir.multiply(pos)), a.add(dir.multiply(end))]);
        pos = end;
      }
    }
  }
}
