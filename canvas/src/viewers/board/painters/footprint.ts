// A footprint: its items painted inside its placement (position and angle).
import { Angle } from "../../../base/math/angle.ts";
import { Matrix3 } from "../../../base/math/matrix3.ts";
import type { Footprint } from "../../../kicad/board/index.ts";
import { board_items as B } from "../../../kicad/index.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { BoardItemPainter } from "./base.ts";

/** The footprint's placement: a translation to its position composed with its rotation (degrees). */
export function footprint_matrix(fp: Footprint): Matrix3 {
  const at = fp.at;
  return Matrix3.translation(at?.position.x ?? 0, at?.position.y ?? 0).rotate_self(Angle.from_degrees(at?.rotation ?? 0));
}

export class FootprintPainter extends BoardItemPainter<Footprint> {
  readonly classes = [B.Footprint];
  /** Each item's layers, asked once per document paint (a footprint is painted on each of its layers). */
  #item_layers = new WeakMap<object, string[] | undefined>();

  #layers_of(item: object): string[] | undefined {
    if (!this.#item_layers.has(item)) this.#item_layers.set(item, this.view_painter.layers_for(item));
    return this.#item_layers.get(item);
  }

  layers_for(fp: Footprint): string[] {
    const names = new Set<string>();
    for (const item of fp.items()) for (const n of this.#layers_of(item) ?? []) names.add(n);
    return [...names];
  }

  paint(layer: ViewLayer, fp: Footprint): void {
    const overlay = layer.layer_set?.overlay === layer;
    this.gfx.state.push();
    this.gfx.state.multiply(footprint_matrix(fp));
    for (const item of fp.items()) {
      if (overlay || this.#layers_of(item)?.includes(layer.name)) this.view_painter.paint_item(layer, item);
    }
    this.gfx.state.pop();
  }
}
