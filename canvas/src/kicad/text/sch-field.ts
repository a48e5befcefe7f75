// A symbol field as painters prepare it: "~" shows nothing, and the box is
// the text box at the field's absolute position turned by its angle.
import type { Angle } from "../../base/math/angle.ts";
import { BBox } from "../../base/math/bbox.ts";
import type { Matrix3 } from "../../base/math/matrix3.ts";
import { Vec2 } from "../../base/math/vec2.ts";
import { EDAText } from "./eda-text.ts";

/** The symbol a field belongs to: its position (text units) and transform. */
export interface SchFieldParent {
  position: Vec2;
  transform: Matrix3;
  is_symbol: boolean;
}

export class SchField extends EDAText {
  constructor(
    text: string,
    public parent?: SchFieldParent,
  ) {
    super(text);
  }

  override get shown_text(): string {
    return this.text === "~" ? "" : this.text;
  }

  /** Fields of an unrotated symbol keep their own angle. */
  get draw_rotation(): Angle {
    return this.text_angle;
  }

  get bounding_box(): BBox {
    const box = this.get_text_box();
    const origin = this.text_pos;
    const a = this.text_angle.rotate_point(new Vec2(box.x, box.y), origin);
    const b = this.text_angle.rotate_point(new Vec2(box.x2, box.y2), origin);
    return BBox.from_points([a, b]);
  }
}
