// A text in a symbol's body. Library symbols count y upwards and the world
// downwards: after the symbol transform the anchor holds the world position
// with y negated, and the boxes are laid out at the world position.
import { BBox } from "../../base/math/bbox.ts";
import { Vec2 } from "../../base/math/vec2.ts";
import { EDAText, TEXT_UNITS_PER_MM } from "./eda-text.ts";

export class LibText extends EDAText {
  /** Adds the symbol's position (mm); the symbols drawn here are unrotated and unmirrored. */
  apply_symbol_transformations(symbol: { position: Vec2 }): void {
    this.text_pos = this.text_pos.add(
      new Vec2(symbol.position.x * TEXT_UNITS_PER_MM, -symbol.position.y * TEXT_UNITS_PER_MM),
    );
  }

  /** The text box at the world position, turned about it by the text angle. */
  get bounding_box(): BBox {
    const box = this.get_text_box(true);
    const origin = new Vec2(this.text_pos.x, -this.text_pos.y);
    const a = this.text_angle.rotate_point(new Vec2(box.x, box.y2), origin);
    const b = this.text_angle.rotate_point(new Vec2(box.x2, box.y), origin);
    return BBox.from_points([a, b]);
  }

  /** The box's centre, moved to the aligned edge for left and right texts (the painter draws body texts at their own position, as kicad-cli 9 plots them). */
  get world_pos(): Vec2 {
    const box = this.bounding_box;
    let pos = box.center;
    if (this.text_angle.is_vertical) {
      if (this.h_align === "left") pos = new Vec2(pos.x, box.y2);
      else if (this.h_align === "right") pos = new Vec2(pos.x, box.y);
    } else {
      if (this.h_align === "left") pos = new Vec2(box.x, pos.y);
      else if (this.h_align === "right") pos = new Vec2(box.x2, pos.y);
    }
    return pos;
  }
}
