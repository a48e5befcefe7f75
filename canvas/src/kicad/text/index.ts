// The stroke font, markup and the text records painters draw.
export { Font, TextAttributes, TextStyle, type HAlign, type VAlign } from "./font.ts";
export { StrokeGlyph } from "./glyph.ts";
export { StrokeFont, type GlyphRun } from "./stroke-font.ts";
export { Markup, MarkupNode } from "./markup.ts";
export { EDAText, TEXT_UNITS_PER_MM, DEFAULT_TEXT_THICKNESS } from "./eda-text.ts";
export { LibText } from "./lib-text.ts";
export { SchField, type SchFieldParent } from "./sch-field.ts";
export { kiround } from "./round.ts";
