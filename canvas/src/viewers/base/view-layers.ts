// View layers: the buckets painters sort a document's items into, each with
// its colour, visibility, recorded graphics and the box every item drew on
// it, with and without its texts. A set keeps its layers front to back and
// always draws the overlay last.
import { Color } from "../../base/color.ts";
import { BBox } from "../../base/math/bbox.ts";
import type { RenderLayer } from "../../graphics/renderer.ts";

export interface ViewLayerOptions {
  visible?: boolean | (() => boolean);
  interactive?: boolean;
  color?: Color;
}

export class ViewLayer {
  #visible: boolean | (() => boolean);
  interactive: boolean;
  color: Color;
  /** The global alpha of replay; unset replays at 1. */
  opacity?: number;
  items: unknown[] = [];
  graphics?: RenderLayer;
  bboxes: Map<unknown, BBox> = new Map();
  /** Per item, the box of what it drew apart from its texts. */
  bboxes_without_texts: Map<unknown, BBox> = new Map();
  /** Per item, the box of each of its texts. */
  text_bboxes_of: Map<unknown, BBox[]> = new Map();

  constructor(
    public layer_set: ViewLayerSet | undefined,
    public name: string,
    options: ViewLayerOptions = {},
  ) {
    this.#visible = options.visible ?? true;
    this.interactive = options.interactive ?? false;
    this.color = options.color ?? Color.white;
  }

  /** A flag, or a function evaluated on every read. */
  get visible(): boolean {
    return typeof this.#visible === "function" ? this.#visible() : this.#visible;
  }
  set visible(v: boolean | (() => boolean)) {
    this.#visible = v;
  }

  /** The union of the items' boxes; invalid when nothing was drawn. */
  get bbox(): BBox {
    return BBox.combine(this.bboxes.values());
  }

  /** The union of the items' boxes without their texts; invalid when nothing but texts was drawn. */
  get bbox_without_texts(): BBox {
    return BBox.combine(this.bboxes_without_texts.values());
  }

  /** The box of every text the items drew, one per text. */
  get text_bboxes(): BBox[] {
    return [...this.text_bboxes_of.values()].flat();
  }

  clear(): void {
    this.graphics?.dispose();
    this.graphics = undefined;
    this.items = [];
    this.bboxes.clear();
    this.bboxes_without_texts.clear();
    this.text_bboxes_of.clear();
  }

  dispose(): void {
    this.clear();
  }
}

export class ViewLayerSet {
  #layers: ViewLayer[] = [];
  #by_name = new Map<string, ViewLayer>();
  #overlay: ViewLayer;

  constructor() {
    this.#overlay = new ViewLayer(this, ":Overlay", { visible: true, interactive: false, color: Color.white });
  }

  /** Appends layers, front to back; a later layer of a name replaces the earlier one in the name map. */
  add(...layers: ViewLayer[]): void {
    for (const layer of layers) {
      layer.layer_set = this;
      this.#layers.push(layer);
      this.#by_name.set(layer.name, layer);
    }
  }

  by_name(name: string): ViewLayer | undefined {
    return this.#by_name.get(name);
  }

  get overlay(): ViewLayer {
    return this.#overlay;
  }

  /** Front to back, without the overlay. */
  *in_order(): Generator<ViewLayer> {
    yield* this.#layers;
  }

  /** Back to front, then the overlay. */
  *in_display_order(): Generator<ViewLayer> {
    for (let i = this.#layers.length - 1; i >= 0; i--) yield this.#layers[i];
    yield this.#overlay;
  }

  dispose(): void {
    this.#overlay.dispose();
    for (const layer of this.#layers) layer.dispose();
    this.#layers = [];
    this.#by_name.clear();
  }
}
