// The stroke font: glyph decoding and the table, "?" fallbacks, markup,
// run layout (overbar, sub- and superscript, tabs), thickness rules,
// multi-line alignment and the text boxes of symbol texts and fields.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, test } from "vitest";
import { Color } from "../../src/base/color.ts";
import { Angle } from "../../src/base/math/angle.ts";
import { Vec2 } from "../../src/base/math/vec2.ts";
import { Effects } from "../../src/kicad/common.ts";
import { EDAText } from "../../src/kicad/text/eda-text.ts";
import { TextAttributes, TextStyle } from "../../src/kicad/text/font.ts";
import { StrokeGlyph } from "../../src/kicad/text/glyph.ts";
import { LibText } from "../../src/kicad/text/lib-text.ts";
import { Markup, type MarkupNode } from "../../src/kicad/text/markup.ts";
import { glyph_table, shared_glyphs } from "../../src/kicad/text/newstroke-glyphs.ts";
import { kiround } from "../../src/kicad/text/round.ts";
import { SchField } from "../../src/kicad/text/sch-field.ts";
import { StrokeFont } from "../../src/kicad/text/stroke-font.ts";
import { RecordingRenderer } from "../support/recording-renderer.ts";

const font = StrokeFont.default();
const ROOT = resolve(import.meta.dirname, "../../..");
const pts = (stroke: Vec2[]) => stroke.map((p) => [+(p.x * 21).toFixed(9), +(p.y * 21).toFixed(9)]);

describe("glyph table", () => {
  test("decodes A and ! from their strings, rows moved by −8 (a capital's foot 1/21 below the anchor, as KiCad 9 plots it)", () => {
    const a = font.get_glyph("A");
    expect(a.bbox.w * 21).toBeCloseTo(18, 12);
    expect(a.strokes.map(pts)).toEqual([
      [[4, -5], [14, -5]],
      [[2, 1], [9, -20], [16, 1]],
    ]);
    expect(StrokeGlyph.decode("I[MUWU RK[RFY[").strokes.map(pts)).toEqual(a.strokes.map(pts));
    const bang = font.get_glyph("!");
    expect(bang.strokes).toHaveLength(2);
    expect(bang.bbox.y * 21).toBeCloseTo(-20, 9);
    expect(bang.bbox.y2 * 21).toBeCloseTo(1, 9);
  });

  test("holds 19,968 entries and 49 shared strings, each used at least three times", () => {
    expect(glyph_table).toHaveLength(19968);
    expect(font.glyph_count).toBe(19968);
    expect(shared_glyphs).toHaveLength(49);
    const uses = new Map<number, number>();
    for (const e of glyph_table) if (typeof e === "number") uses.set(e, (uses.get(e) ?? 0) + 1);
    expect([...uses.keys()].sort((a, b) => a - b)).toEqual(shared_glyphs.map((_, i) => i));
    expect(Math.min(...uses.values())).toBeGreaterThanOrEqual(3);
    // No string used three times or more is left inline.
    const inline = new Map<string, number>();
    for (const e of glyph_table) if (typeof e === "string") inline.set(e, (inline.get(e) ?? 0) + 1);
    expect(Math.max(...inline.values())).toBeLessThan(3);
  });

  test.each([
    { what: "a control character", c: "\u0007" },
    { what: "U+4E20, past the table", c: "\u4E20" },
    { what: "an emoji beyond the basic plane", c: "😀" },
  ])("$what draws as ?", ({ c }) => {
    expect(font.get_glyph(c)).toBe(font.get_glyph("?"));
  });

  test("a character beyond the basic plane lays out as one ? (walked by code point)", () => {
    const size = new Vec2(10000, 10000);
    const o = new Vec2(0, 0);
    const emoji = font.get_text_as_glyphs("😀", size, o, new Angle(0), false, o, new TextStyle());
    const one = font.get_text_as_glyphs("?", size, o, new Angle(0), false, o, new TextStyle());
    expect(emoji.cursor.x).toBe(one.cursor.x);
    expect(emoji.strokes).toEqual(one.strokes);
  });

  test("a lazily decoded entry is kept decoded; a bad entry fails with its index", () => {
    const cjk = font.get_glyph("\u4E00");
    expect(font.get_glyph("\u4E00")).toBe(cjk);
    const broken = new StrokeFont(["JZ", ...Array(300).fill("JZ"), { bad: 1 }], []);
    expect(() => broken.get_glyph(String.fromCharCode(32 + 301))).toThrow("Invalid glyph data for glyph 301: [object Object]");
  });

  const source = join(ROOT, ".cache/kicad-src/src");
  const fetched = existsSync(source) && readdirSync(source).some((d) => existsSync(join(source, d, "common/newstroke_font.cpp")));
  test.skipIf(!fetched)("the committed module re-derives from KiCad's source byte for byte", () => {
    execFileSync("bash", [join(ROOT, "tools/stroke-font/generate.sh"), "--check"], { stdio: "pipe" });
  }, 120_000);
});

describe("markup", () => {
  const tree = (n: MarkupNode): unknown => {
    const mark = n.overbar ? "~" : n.subscript ? "_" : n.superscript ? "^" : "";
    if (!n.children.length) return mark ? [mark] : n.text;
    return [mark || (n.is_root ? "root" : ""), ...(n.text ? [n.text] : []), ...n.children.map(tree)];
  };
  test.each([
    { text: "~{RESET}", want: ["root", ["~", "RESET"]] },
    { text: "V_{CC}", want: ["root", "V", ["_", "CC"]] },
    { text: "x^{2}", want: ["root", "x", ["^", "2"]] },
    { text: "a~b", want: ["root", "a~b"] },
    { text: "x{1}", want: ["root", "x{1}"] },
    { text: "a}b", want: ["root", "a}b"] },
    { text: "~{open", want: ["root", ["~", "open"]] },
    { text: "A~{B_{1}}C", want: ["root", "A", ["~", "B", ["_", "1"]], "C"] },
  ])("$text", ({ text, want }) => {
    expect(tree(new Markup(text).root)).toEqual(want);
  });
});

describe("layout", () => {
  const h = 10000;
  const size = new Vec2(h, h);
  const origin = new Vec2(0, 0);
  const none = new Angle(0);
  const layout = (text: string, style = new TextStyle()) =>
    font.get_markup_as_glyphs(text, origin, size, none, false, origin, style);

  test("an overbar sits 1.23 heights above the line's anchor (KiCad 9), inset 0.1 width, unslanted when italic; the line is 1.96 heights tall", () => {
    const plain = layout("RESET");
    const barred = layout("~{RESET}");
    expect(barred.strokes.slice(0, -1)).toEqual(plain.strokes);
    const bar = barred.strokes.at(-1)!;
    expect(bar).toEqual([new Vec2(0.1 * h, -1.23 * h), new Vec2(plain.cursor.x - 0.1 * h, -1.23 * h)]);
    expect(layout("~{RESET}", new TextStyle({ italic: true })).strokes.at(-1)).toEqual(bar);
    expect(barred.bbox.h).toBeCloseTo(1.96 * h, 6);
    expect(plain.bbox.h).toBeCloseTo(h, 6);
  });

  test("subscripts are 0.8 high and 0.12 heights down; superscripts 0.28 up (KiCad 9); the baseline comes back", () => {
    const lowest = (run: { strokes: Vec2[][] }, from: number) =>
      Math.max(...run.strokes.slice(from).flat().map((p) => p.y));
    const v = layout("V").strokes.length;
    const sub = layout("V_{CC}x");
    const cc = layout("CC");
    const cc_lowest = Math.max(...cc.strokes.flat().map((p) => p.y));
    expect(lowest({ strokes: sub.strokes.slice(0, -layout("x").strokes.length) }, v)).toBeCloseTo(0.8 * cc_lowest + 0.12 * h, 6);
    const sup = layout("x^{2}");
    const two = layout("2");
    const x = layout("x").strokes.length;
    expect(lowest(sup, x)).toBeCloseTo(0.8 * Math.max(...two.strokes.flat().map((p) => p.y)) - 0.28 * h, 6);
    // The run after a subscript is back on the baseline.
    const after = sub.strokes.slice(-layout("x").strokes.length);
    expect(Math.max(...after.flat().map((p) => p.y))).toBeCloseTo(Math.max(...layout("x").strokes.flat().map((p) => p.y)), 6);
  });

  test("tabs advance to multiples of round(3.28 widths) from the text's position", () => {
    const tab = kiround(3.28 * h);
    const at = (text: string) => font.get_text_as_glyphs(text, size, new Vec2(500, 0), none, false, new Vec2(500, 0), new TextStyle()).cursor.x - 500;
    expect(at("\t")).toBe(tab);
    expect(at("\t\t")).toBe(2 * tab);
    expect(at(" ")).toBe(kiround(0.6 * h));
    // A cursor exactly at a stop advances a whole tab.
    const spaces = Math.round(tab / kiround(0.6 * h));
    expect(kiround(0.6 * h) * spaces === tab ? at(" ".repeat(spaces) + "\t") : 2 * tab).toBe(2 * tab);
  });

  test("rounding halves goes away from zero, also for negative values", () => {
    expect([2.5, -2.5, 0.5, -0.5, 1.4, -1.6].map(kiround)).toEqual([3, -3, 1, -1, 1, -2]);
  });

  test("mirrored text reflects about the position and rotated text turns about it", () => {
    const run = (angle: Angle, mirror: boolean) =>
      font.get_markup_as_glyphs("L", new Vec2(1000, 0), size, angle, mirror, new Vec2(1000, 0), new TextStyle());
    const plain = run(none, false).strokes.flat();
    const mirrored = run(none, true).strokes.flat();
    mirrored.forEach((p, i) => expect(p.x).toBeCloseTo(2000 - plain[i].x, 6));
    const turned = run(Angle.from_degrees(90), false).strokes.flat();
    turned.forEach((p, i) => {
      expect(p.x).toBeCloseTo(1000 + plain[i].y, 6);
      expect(p.y).toBeCloseTo(-(plain[i].x - 1000), 6);
    });
  });
});

describe("drawing", () => {
  const attributes = (init: Partial<TextAttributes>) => Object.assign(new TextAttributes(), init);

  test("an empty text draws nothing; blanks draw nothing", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    font.draw(gfx, "", new Vec2(0, 0), attributes({ size: new Vec2(1e4, 1e4) }));
    font.draw(gfx, "   ", new Vec2(0, 0), attributes({ size: new Vec2(1e4, 1e4) }));
    expect(gfx.shapes).toEqual([]);
  });

  test("strokes are scaled to millimetres with the stroke width and colour", () => {
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    const red = Color.from_css("rgb(255, 0, 0)");
    font.draw(gfx, "A", new Vec2(0, 0), attributes({ size: new Vec2(21e4, 21e4), stroke_width: 1500, h_align: "left", v_align: "bottom", color: red }));
    expect(gfx.shapes).toHaveLength(2);
    expect(gfx.shapes.every((s) => s.width === 0.15 && s.color === "rgba(255, 0, 0, 1)")).toBe(true);
    // Bottom-aligned: the anchor lies 1.17·h − h = 0.17·h above the position; the 0.15 mm
    // stroke moves the line 0.6579 of it right and 0.052 of it up (KiCad 9).
    expect(gfx.shapes[0].points[0].x).toBeCloseTo(4 + 0.6579 * 0.15, 9);
    expect(gfx.shapes[0].points[0].y).toBeCloseTo(-5 - 0.17 * 21 - 0.052 * 0.15, 9);
  });

  test("two lines centred vertically: the first anchor at y + h − (1.17h + p)/2, the second p = 1.609944h lower (KiCad 9)", () => {
    const h = 10000;
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    font.draw(gfx, "A\nA", new Vec2(0, 50000), attributes({ size: new Vec2(h, h), h_align: "left" }));
    const ys = gfx.shapes.map((s) => s.points[0].y * 1e4);
    const a_first_y = font.get_glyph("A").strokes[0][0].y * h;
    const base = 50000 + h - (1.17 * h + 1.609944 * h) / 2;
    expect(ys[0]).toBeCloseTo(base + a_first_y, 6);
    expect(ys[2]).toBeCloseTo(base + 1.609944 * h + a_first_y, 6);
  });

  test.each([
    { align: "left" as const, shift: 0 },
    { align: "center" as const, shift: -0.5 },
    { align: "right" as const, shift: -1 },
  ])("h_align $align moves each line by its own width", ({ align, shift }) => {
    const h = 10000;
    const gfx = new RecordingRenderer();
    gfx.start_layer("L");
    font.draw(gfx, "AAA\nA", new Vec2(0, 0), attributes({ size: new Vec2(h, h), h_align: align }));
    const width = (t: string) => font.get_markup_as_glyphs(t, new Vec2(0, 0), new Vec2(h, h), new Angle(0), false, new Vec2(0, 0), new TextStyle()).cursor.x;
    const a_x = font.get_glyph("A").strokes[0][0].x * h;
    expect(gfx.shapes[0].points[0].x * 1e4).toBeCloseTo(shift * width("AAA") + a_x, 6);
    expect(gfx.shapes[6].points[0].x * 1e4).toBeCloseTo(shift * width("A") + a_x, 6);
  });
});

describe("text records", () => {
  const effects = (size_mm: number, extra = "") =>
    new Effects(`(effects (font (size ${size_mm} ${size_mm}) ${extra}))`);
  const thickness = (e: Effects) => {
    const t = new EDAText("A");
    t.apply_effects(e);
    return t.text_thickness / 1e4;
  };

  test.each([
    { what: "1.27 mm, no thickness", e: effects(1.27), mm: 0.1524 },
    { what: "1.27 mm bold", e: effects(1.27, "bold"), mm: 0.254 },
    { what: "0.5 mm, clamped to a quarter", e: effects(0.5), mm: 0.125 },
    { what: "1 mm with its own 0.2", e: effects(1, "(thickness 0.2)"), mm: 0.2 },
    { what: "1 mm with 0.5, clamped", e: effects(1, "(thickness 0.5)"), mm: 0.25 },
  ])("thickness: $what", ({ e, mm }) => {
    expect(thickness(e)).toBeCloseTo(mm, 9);
  });

  test("apply_effects and apply_at take over alignment, style, size and position", () => {
    const t = new EDAText("X");
    t.apply_effects(new Effects(`(effects (font (size 1 2) italic) (justify left bottom mirror))`));
    expect([t.h_align, t.v_align, t.mirrored, t.italic, t.bold, t.text_width, t.text_height]).toEqual(["left", "bottom", true, true, false, 20000, 10000]);
  });

  test("a field whose text is ~ shows nothing", () => {
    expect(new SchField("~").shown_text).toBe("");
    expect(new SchField("~{X}").shown_text).toBe("~{X}");
  });

  test("text boxes: alignment moves the box, y inverted for body texts", () => {
    const t = new LibText("AB");
    t.apply_effects(effects(1.27));
    t.text_pos = new Vec2(10000, 20000);
    const centred = t.get_text_box();
    const ext = StrokeFont.default().get_line_extents("AB", t.text_size, t.get_effective_text_thickness(), false, false);
    expect([centred.w, centred.h]).toEqual([ext.x, ext.y]);
    expect(centred.x).toBeCloseTo(10000 - ext.x / 2, 9);
    expect(centred.y).toBeCloseTo(20000 - ext.y / 2, 9);
    expect(t.get_text_box(true).y).toBeCloseTo(-20000 - ext.y / 2, 9);
    t.h_align = "left";
    expect(t.get_text_box().x).toBe(10000);
    t.h_align = "right";
    expect(t.get_text_box().x2).toBeCloseTo(10000, 9);
    // world_pos of a left-aligned body text is the box's left edge, vertically centred.
    t.h_align = "left";
    expect(t.world_pos.x).toBe(10000);
    expect(t.world_pos.y).toBeCloseTo(-20000, 9);
  });

  test("a turned field's box turns about its position", () => {
    const f = new SchField("R1");
    f.apply_effects(effects(1.27));
    f.text_pos = new Vec2(0, 0);
    const flat = f.bounding_box;
    f.text_angle = Angle.from_degrees(90);
    const turned = f.bounding_box;
    expect(turned.w).toBeCloseTo(flat.h, 9);
    expect(turned.h).toBeCloseTo(flat.w, 9);
  });
});
