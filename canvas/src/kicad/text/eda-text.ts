// A text as painters prepare it from a KiCad item: its string, its anchor
// and its layout, all in text units (1/10,000 mm), with KiCad's rules for
// the default stroke thickness and the box of symbol texts.
import { Angle } from "../../base/math/angle.ts";
import { BBox } from "../../base/math/bbox.ts";
import { Vec2 } from "../../base/math/vec2.ts";
import type { At, Effects } from "../common.ts";
import { Font, type HAlign, TextAttributes, type VAlign } from "./font.ts";
import { kiround } from "./round.ts";
import { StrokeFont } from "./stroke-font.ts";

export const TEXT_UNITS_PER_MM = 10000;
/** The stroke width of a text whose own is unset and that is not bold, 0.1524 mm, in text units (kicad-cli 9's symbol plots). */
export const DEFAULT_TEXT_THICKNESS = 1524;
/** A board text without a thickness in its file is drawn 0.15 mm wide, bold or not (kicad-cli 9's footprint plots). */
export const BOARD_TEXT_THICKNESS = 1500;

export class EDAText {
  text_pos: Vec2 = new Vec2(0, 0);
  attributes = new TextAttributes();

  constructor(public text: string) {}

  get shown_text(): string {
    return this.text;
  }

  get text_angle(): Angle {
    return this.attributes.angle;
  }
  set text_angle(a: Angle) {
    this.attributes.angle = a;
  }
  get italic(): boolean {
    return this.attributes.italic;
  }
  set italic(v: boolean) {
    this.attributes.italic = v;
  }
  get bold(): boolean {
    return this.attributes.bold;
  }
  set bold(v: boolean) {
    this.attributes.bold = v;
  }
  get mirrored(): boolean {
    return this.attributes.mirrored;
  }
  set mirrored(v: boolean) {
    this.attributes.mirrored = v;
  }
  get h_align(): HAlign {
    return this.attributes.h_align;
  }
  set h_align(v: HAlign) {
    this.attributes.h_align = v;
  }
  get v_align(): VAlign {
    return this.attributes.v_align;
  }
  set v_align(v: VAlign) {
    this.attributes.v_align = v;
  }
  get text_size(): Vec2 {
    return this.attributes.size;
  }
  set text_size(v: Vec2) {
    this.attributes.size = v;
  }
  get text_width(): number {
    return this.attributes.size.x;
  }
  get text_height(): number {
    return this.attributes.size.y;
  }
  get text_thickness(): number {
    return this.attributes.stroke_width;
  }
  set text_thickness(v: number) {
    this.attributes.stroke_width = v;
  }
  get keep_upright(): boolean {
    return this.attributes.keep_upright;
  }
  set keep_upright(v: boolean) {
    this.attributes.keep_upright = v;
  }

  /**
   * Takes over KiCad effects: justification, font style, size and thickness
   * (×10,000), colour; `unset_thickness` stands for a thickness the file does
   * not give (0: the default rules below).
   */
  apply_effects(effects: Effects, unset_thickness = 0): void {
    const a = this.attributes;
    a.h_align = effects.justify.horizontal;
    a.v_align = effects.justify.vertical;
    a.mirrored = effects.justify.mirror;
    a.italic = effects.font.italic;
    a.bold = effects.font.bold;
    a.size = effects.font.size.multiply(TEXT_UNITS_PER_MM);
    a.stroke_width = (effects.font.thickness ?? 0) * TEXT_UNITS_PER_MM || unset_thickness;
    a.stroke_width = this.get_effective_text_thickness(DEFAULT_TEXT_THICKNESS);
    a.color = effects.font.color;
  }

  /** Takes over a position: the anchor ×10,000 and the rotation in degrees. */
  apply_at(at: At): void {
    this.text_pos = at.position.multiply(TEXT_UNITS_PER_MM);
    this.text_angle = Angle.from_degrees(at.rotation);
  }

  /**
   * The stroke width; an unset one (below 1) becomes the default, or for
   * bold text a fifth of the glyph width, or when still at most 1 an eighth.
   * Never more than a quarter of the glyph width.
   */
  get_effective_text_thickness(default_thickness?: number): number {
    let thickness = this.text_thickness;
    if (thickness < 1) {
      thickness = default_thickness ?? 0;
      if (this.bold) thickness = kiround(this.text_width / 5);
      else if (thickness <= 1) thickness = kiround(this.text_width / 8);
    }
    return Math.min(thickness, kiround(this.text_width * 0.25));
  }

  /** The box of a symbol text, a field's outline (ignores the angle); y inverted on request. */
  get_text_box(invert_y = false): BBox {
    const font = StrokeFont.default();
    const pos = this.text_pos.copy();
    const thickness = this.get_effective_text_thickness();
    const lines = this.shown_text.split("\n");
    const first = font.get_line_extents(lines[0], this.text_size, thickness, this.bold, this.italic);
    const overbar_allowance = lines[0].includes("~{") ? first.y / 14 : 0;
    if (invert_y) pos.y = -pos.y;
    const box = new BBox(pos.x, pos.y, first.x, first.y);
    for (const line of lines.slice(1)) {
      box.w = Math.max(box.w, font.get_line_extents(line, this.text_size, thickness, this.bold, this.italic).x);
    }
    box.h += kiround((lines.length - 1) * font.get_interline(this.text_height, this.attributes.line_spacing));

    const italic_allowance = this.italic ? kiround(this.text_height * Font.italic_tilt) : 0;
    const span = box.w - italic_allowance;
    if (this.h_align === "left" && this.mirrored) box.x -= span;
    else if (this.h_align === "center") box.x -= span / 2;
    else if (this.h_align === "right" && !this.mirrored) box.x -= span;

    if (this.v_align === "center") box.y -= (box.h + overbar_allowance) / 2;
    else if (this.v_align === "bottom") box.y -= box.h + overbar_allowance;
    return box;
  }
}
