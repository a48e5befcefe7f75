// The abstract font and the records a text is laid out with. Sizes,
// positions and stroke widths of text are in text units of 1/10,000 mm.
import { Color } from "../../base/color.ts";
import { Angle } from "../../base/math/angle.ts";
import { Vec2 } from "../../base/math/vec2.ts";

export type HAlign = "left" | "center" | "right";
export type VAlign = "top" | "center" | "bottom";

/** The layout of one text. */
export class TextAttributes {
  h_align: HAlign = "center";
  v_align: VAlign = "center";
  angle: Angle = new Angle(0);
  line_spacing = 1;
  /** Text units. */
  stroke_width = 0;
  italic = false;
  bold = false;
  /** Transparent black: the renderer's stroke colour. */
  color: Color = Color.transparent_black;
  mirrored = false;
  /** Text units: x the glyph width, y the glyph height. */
  size: Vec2 = new Vec2(0, 0);
  keep_upright = false;

  copy(): TextAttributes {
    const a = Object.assign(new TextAttributes(), this);
    a.angle = this.angle.copy();
    a.color = this.color.copy();
    a.size = this.size.copy();
    return a;
  }
}

/** The style of one run of text. */
export class TextStyle {
  bold = false;
  italic = false;
  subscript = false;
  superscript = false;
  overbar = false;
  underline = false;

  constructor(init: Partial<TextStyle> = {}) {
    Object.assign(this, init);
  }
}

export abstract class Font {
  /** The italic slant, also the italic allowance of text boxes. */
  static readonly italic_tilt = 1 / 8;
  /** Line pitch in glyph heights: KiCad 9 spaces five lines of 100 mm text 160.9944 mm apart. */
  static readonly interline_pitch_ratio = 1.609944;

  constructor(public readonly name: string) {}
}
