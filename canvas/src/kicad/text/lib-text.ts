// A text in a symbol's body. Library symbols count y upwards and the world
// downwards: after the symbol transform the anchor holds the world position
// with y negated.
import { Vec2 } from "../../base/math/vec2.ts";
import { EDAText, TEXT_UNITS_PER_MM } from "./eda-text.ts";

export class LibText extends EDAText {
  /** Adds the symbol's position (mm); the symbols drawn here are unrotated and unmirrored. */
  apply_symbol_transformations(symbol: { position: Vec2 }): void {
    this.text_pos = this.text_pos.add(
      new Vec2(symbol.position.x * TEXT_UNITS_PER_MM, -symbol.position.y * TEXT_UNITS_PER_MM),
    );
  }
}
