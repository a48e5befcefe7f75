// KiCad's stroke font: decodes the newstroke glyphs, lays out marked-up,
// multi-line text as KiCad does and draws it as polylines on a renderer.
// Layout works in text units (1/10,000 mm); strokes are scaled to
// millimetres when they are drawn. Advances are rounded to whole units, as
// KiCad's integer units are, so layouts match KiCad's.
import { Angle } from "../../base/math/angle.ts";
import { BBox } from "../../base/math/bbox.ts";
import { Vec2 } from "../../base/math/vec2.ts";
import type { Renderer } from "../../graphics/renderer.ts";
import { Font, type TextAttributes, TextStyle } from "./font.ts";
import { FONT_OFFSET, FONT_SCALE, StrokeGlyph } from "./glyph.ts";
import { Markup, type MarkupNode } from "./markup.ts";
import { glyph_table, shared_glyphs } from "./newstroke-glyphs.ts";
import { kiround } from "./round.ts";

/** Glyphs decoded when the font is created: U+0020 to U+011F. */
const EAGER_GLYPHS = 256;
const TEXT_UNITS_PER_MM = 10000;
const MM_PER_TEXT_UNIT = 0.0001;

/** Laid-out text: strokes on the page, the box and the cursor after it (text units). */
export interface GlyphRun {
  strokes: Vec2[][];
  bbox: BBox;
  cursor: Vec2;
}

/**
 * How far the stroke width moves each line from its aligned position, in
 * stroke widths (measured against KiCad 9, 0.05 to 10 mm): inwards from the
 * aligned edge (right for left-aligned lines, left for right-aligned ones,
 * not at all when centred) and upwards.
 */
const STROKE_INSET = 0.6579;
const STROKE_LIFT = 0.052;

export class StrokeFont extends Font {
  /** Overbars lie this many glyph heights above the line's anchor. */
  static readonly overbar_position_factor = 1.23;
  static readonly underline_position_factor = -0.16;
  static readonly font_scale = FONT_SCALE;
  static readonly font_offset = FONT_OFFSET;
  /** Sub- and superscripts: glyph size, and how far their anchor moves down, in their glyph heights. */
  static readonly script_size = 0.8;
  static readonly subscript_drop = 0.15;
  static readonly superscript_drop = -0.35;

  static #default?: StrokeFont;

  /** The one font the page shares, created on first use. */
  static default(): StrokeFont {
    return (StrokeFont.#default ??= new StrokeFont());
  }

  readonly #shared: StrokeGlyph[];
  /** Decoded glyphs, or raw entries not yet decoded. */
  readonly #glyphs: (StrokeGlyph | string | number | unknown)[];

  constructor(table: readonly unknown[] = glyph_table, shared: readonly string[] = shared_glyphs) {
    super("stroke");
    this.#shared = shared.map((s) => StrokeGlyph.decode(s));
    this.#glyphs = [...table];
    for (let i = 0; i < Math.min(EAGER_GLYPHS, this.#glyphs.length); i++) this.#decode(i);
  }

  get glyph_count(): number {
    return this.#glyphs.length;
  }

  #decode(index: number): StrokeGlyph {
    const entry = this.#glyphs[index];
    if (entry instanceof StrokeGlyph) return entry;
    let glyph: StrokeGlyph;
    if (typeof entry === "string") glyph = StrokeGlyph.decode(entry);
    else if (typeof entry === "number" && this.#shared[entry]) glyph = this.#shared[entry];
    else throw new Error(`Invalid glyph data for glyph ${index}: ${entry}`);
    // The raw entry is dropped once decoded.
    this.#glyphs[index] = glyph;
    return glyph;
  }

  /** The glyph of one character (one code point); "?" for anything outside the table. */
  get_glyph(c: string): StrokeGlyph {
    const index = (c.codePointAt(0) ?? 0) - 32;
    if (index < 0 || index >= this.#glyphs.length) return this.#decode("?".charCodeAt(0) - 32);
    return this.#decode(index);
  }

  get_interline(glyph_height: number, line_spacing = 1): number {
    return glyph_height * line_spacing * Font.interline_pitch_ratio;
  }

  /** One run of text in one style, laid out from `position`; rotation and mirroring about `origin`. */
  get_text_as_glyphs(
    text: string,
    size: Vec2,
    position: Vec2,
    angle: Angle,
    mirror: boolean,
    origin: Vec2,
    style: TextStyle,
    with_strokes = true,
  ): GlyphRun {
    let glyph_size = size;
    const tilt = style.italic ? Font.italic_tilt : 0;
    let cursor = position.copy();
    if (style.subscript || style.superscript) {
      glyph_size = size.multiply(StrokeFont.script_size);
      const drop = style.subscript ? StrokeFont.subscript_drop : StrokeFont.superscript_drop;
      cursor = new Vec2(cursor.x, cursor.y + drop * glyph_size.y);
    }
    const run_start = cursor.copy();
    const strokes: Vec2[][] = [];
    for (const c of text) {
      if (c === "\t") {
        const tab = kiround(glyph_size.x * 3.28);
        const into = (cursor.x - origin.x) % tab;
        cursor = new Vec2(cursor.x + tab - into, cursor.y);
      } else if (c === " ") {
        cursor = new Vec2(cursor.x + kiround(glyph_size.x * 0.6), cursor.y);
      } else {
        const glyph = this.get_glyph(c);
        if (with_strokes) strokes.push(...glyph.transform(glyph_size, cursor, tilt, angle, mirror, origin));
        // Italic glyphs advance as upright ones (KiCad 9's "gpg" and "HHH").
        cursor = new Vec2(cursor.x + kiround(glyph.bbox.w * glyph_size.x), cursor.y);
      }
    }
    if (style.overbar && with_strokes) {
      // Not slanted with italic glyphs: KiCad 9 draws the bar over the upright run.
      const y = cursor.y - StrokeFont.overbar_position_factor * glyph_size.y;
      const bar = new StrokeGlyph(
        [[new Vec2(run_start.x + 0.1 * glyph_size.x, y), new Vec2(cursor.x - 0.1 * glyph_size.x, y)]],
        new BBox(),
      );
      strokes.push(...bar.transform(new Vec2(1, 1), new Vec2(0, 0), 0, angle, mirror, origin));
    }
    const height = Math.max(glyph_size.y, style.overbar ? 1.96 * glyph_size.y : 0);
    const bbox = BBox.from_corners(
      position.x,
      position.y,
      cursor.x - kiround(glyph_size.x * 0.2),
      cursor.y + height,
    );
    return { strokes, bbox, cursor: new Vec2(cursor.x, position.y) };
  }

  /**
   * One line of marked-up text; the box is the union of its runs. Without
   * `with_strokes` only the layout is made (box and cursor), no strokes.
   */
  get_markup_as_glyphs(
    text: string,
    position: Vec2,
    size: Vec2,
    angle: Angle,
    mirror: boolean,
    origin: Vec2,
    style: TextStyle,
    with_strokes = true,
  ): GlyphRun {
    const strokes: Vec2[][] = [];
    const boxes: BBox[] = [];
    const walk = (node: MarkupNode, cursor: Vec2, inherited: TextStyle): Vec2 => {
      let s = inherited;
      if (node.subscript || node.superscript) {
        // Scripts keep the text's italic slant (KiCad 9 slants "H_{2}" as a whole).
        s = new TextStyle({ italic: inherited.italic, bold: inherited.bold, subscript: node.subscript, superscript: node.superscript });
      } else if (node.overbar) {
        s = new TextStyle({ ...inherited, overbar: true });
      }
      if (node.text) {
        const run = this.get_text_as_glyphs(node.text, size, cursor, angle, mirror, origin, s, with_strokes);
        strokes.push(...run.strokes);
        boxes.push(run.bbox);
        cursor = run.cursor;
      }
      for (const child of node.children) cursor = walk(child, cursor, s);
      return cursor;
    };
    const cursor = walk(new Markup(text).root, position, style);
    return { strokes, bbox: BBox.combine(boxes), cursor };
  }

  /** Width and height of one line (text units), padded by 2.5 × thickness both ways. */
  get_line_extents(text: string, size: Vec2, thickness: number, bold: boolean, italic: boolean): Vec2 {
    const run = this.get_markup_as_glyphs(text, new Vec2(0, 0), size, new Angle(0), false, new Vec2(0, 0), new TextStyle({ bold, italic }), false);
    return new Vec2(run.bbox.w + 2.5 * thickness, run.bbox.h + 2.5 * thickness);
  }

  /**
   * Draws a text (lines split at line feeds, with markup) anchored at
   * `position` (text units). Alignment is computed on the unrotated text;
   * the block is then turned and mirrored about `position`.
   */
  draw(gfx: Renderer, text: string, position: Vec2, attributes: TextAttributes): void {
    if (!text) return;
    const size = attributes.size;
    const lines = text.split("\n");
    const interline = this.get_interline(size.y, attributes.line_spacing);
    const none = new Angle(0);
    const style = new TextStyle({ italic: attributes.italic, bold: attributes.bold });
    // Only centred and right-aligned lines need their widths: measured without strokes.
    const widths =
      attributes.h_align === "center" || attributes.h_align === "right"
        ? lines.map((line, n) => {
            const at = new Vec2(position.x, position.y + n * interline);
            return this.get_markup_as_glyphs(line, at, size, none, false, at, style, false).cursor.x - at.x;
          })
        : [];
    const block_height = 1.17 * size.y + (lines.length - 1) * interline;
    let offset_y = size.y;
    if (attributes.v_align === "center") offset_y -= block_height / 2;
    else if (attributes.v_align === "bottom") offset_y -= block_height;

    const width_mm = attributes.stroke_width / TEXT_UNITS_PER_MM;
    const inset = STROKE_INSET * attributes.stroke_width;
    offset_y -= STROKE_LIFT * attributes.stroke_width;
    lines.forEach((line, n) => {
      let x = position.x + inset;
      if (attributes.h_align === "center") x -= widths[n] / 2 + inset;
      else if (attributes.h_align === "right") x -= widths[n] + 2 * inset;
      const anchor = new Vec2(x, position.y + offset_y + n * interline);
      const run = this.get_markup_as_glyphs(line, anchor, size, attributes.angle, attributes.mirrored, position, style);
      for (const stroke of run.strokes) {
        gfx.line(
          stroke.map((p) => p.multiply(MM_PER_TEXT_UNIT)),
          width_mm,
          attributes.color,
        );
      }
    });
  }
}
