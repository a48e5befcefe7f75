import { afterEach, describe, expect, test, vi } from "vitest";
import {
  At,
  Effects,
  Font,
  Paper,
  Stroke,
  StrokeParams,
  TitleBlock,
  expand_text_vars,
  unescape_string,
  EmbeddedFile,
} from "../../src/kicad/common.ts";
import { Vec2 } from "../../src/base/index.ts";

afterEach(() => vi.restoreAllMocks());

describe("At", () => {
  test.each([
    { text: "(at 10 20)", pos: [10, 20], rot: 0, unlocked: false },
    { text: "(at 10 20 90 unlocked)", pos: [10, 20], rot: 90, unlocked: true },
    { text: "(at 0)", pos: [0, 0], rot: 0, unlocked: false },
  ])("$text", ({ text, pos, rot, unlocked }) => {
    const at = new At(text);
    expect([at.position, at.rotation, at.unlocked]).toEqual([new Vec2(pos), rot, unlocked]);
  });

  test("a missing coordinate fails", () => {
    expect(() => new At("(at 5)")).toThrow("Invalid parameters x: 5, y: undefined.");
    expect(new At().position).toEqual(new Vec2(0, 0));
  });
});

describe("Paper", () => {
  test.each([
    { text: '(paper "A4")', w: 297, h: 210 },
    { text: '(paper "A4" portrait)', w: 210, h: 297 },
    { text: '(paper "User" 100 80 portrait)', w: 100, h: 80 },
    { text: "(paper USLetter)", w: 279.4, h: 215.9 },
    { text: '(paper "A3" 0 0)', w: 420, h: 297 },
  ])("$text", ({ text, w, h }) => {
    const p = new Paper(text);
    expect([p.width, p.height]).toEqual([w, h]);
  });

  test("an unknown size name reads as nothing", () => {
    const p = new Paper('(paper "Z9")');
    expect([p.size, p.width, p.height]).toEqual([undefined, undefined, undefined]);
  });
});

describe("TitleBlock", () => {
  test("variables", () => {
    const tb = new TitleBlock('(title_block (title "T") (date "2024") (rev "B") (company "Q") (comment 1 "one") (comment 9 "nine"))');
    expect(
      ["TITLE", "ISSUE_DATE", "REVISION", "COMPANY", "COMMENT1", "COMMENT3", "COMMENT9", "COMMENT10", "X"].map((n) =>
        tb.resolve_text_var(n),
      ),
    ).toEqual(["T", "2024", "B", "Q", "one", "", "nine", undefined, undefined]);
    expect(new TitleBlock().resolve_text_var("TITLE")).toBe("");
  });
});

describe("Effects and Font", () => {
  test("the font size is read height then width", () => {
    const f = new Font("(font (size 1.5 1.0))");
    expect([f.size.x, f.size.y]).toEqual([1.0, 1.5]);
    expect(f.thickness).toBe(0);
    expect(f.color.is_transparent_black).toBe(true);
  });

  test("effects", () => {
    const e = new Effects(
      '(effects (font (face "KiCad Font") (size 2 1) (thickness 0.3) bold italic) (justify right top mirror) (hide yes) (href "https://x"))',
    );
    expect(e.font).toMatchObject({ face: "KiCad Font", thickness: 0.3, bold: true, italic: true });
    expect(e.justify).toMatchObject({ horizontal: "right", vertical: "top", mirror: true });
    expect([e.hide, e.href]).toEqual([true, "https://x"]);
    const d = new Effects("(effects)");
    expect(d.justify).toMatchObject({ horizontal: "center", vertical: "center", mirror: false });
    expect(d.font.size).toEqual(new Vec2(1.27, 1.27));
  });
});

describe("Stroke", () => {
  test("defaults and dash lengths", () => {
    const s = new Stroke("(stroke (width 0.12) (type dash) (color 0 0 255 1))");
    expect([s.width, s.type, s.color?.b]).toEqual([0.12, "dash", 1]);
    const plain = new Stroke("(stroke)");
    expect([plain.width, plain.type, plain.color]).toEqual([undefined, "default", undefined]);
    const d = Stroke.default_value();
    expect([d.width, d.type, d.color?.is_transparent_black]).toEqual([0, "default", true]);
    const params = new StrokeParams();
    expect([params.dot_length(1), params.gap_length(1), params.dash_length(1)]).toEqual([0.2, 4, 11]);
    expect(new EmbeddedFile('(file (name "a.step") (type model) (data |abc|) (checksum "00"))')).toMatchObject({
      name: "a.step",
      type: "model",
      data: "|abc|",
    });
  });
});

describe("text variables", () => {
  const resolver = (vars: Record<string, string>) => ({ resolve_text_var: (n: string) => vars[n] });

  test("brace escapes, in order", () => {
    expect(unescape_string("{dblquote}{quote}{lt}{gt}{backslash}{slash}{bar}{comma}{colon}{space}{dollar}{tab}{return}")).toBe(
      "\"'<>\\/|,: $\t\n",
    );
    expect(unescape_string("{brace}dollar}")).toBe("{dollar}");
  });

  test.each([
    { text: "${REFERENCE}", out: "R1" },
    { text: "{dollar}{brace}REFERENCE}", out: "R1" },
    { text: "${REFERENCE} and ${REFERENCE}", out: "R1 and R1" },
    { text: "${UNKNOWN} ${REFERENCE}", out: "${UNKNOWN} R1" },
    { text: "${NEXT}", out: "R1!" },
    { text: "no vars", out: "no vars" },
  ])("$text", ({ text, out }) => {
    expect(expand_text_vars(text, resolver({ REFERENCE: "R1", NEXT: "${REFERENCE}!" }))).toBe(out);
  });

  test("without a resolver only unescapes", () => {
    expect(expand_text_vars("{dollar}{brace}X}")).toBe("${X}");
  });

  test("a chain of nine stops after eight passes", () => {
    const vars: Record<string, string> = {};
    for (let i = 1; i <= 9; i++) vars[`V${i}`] = `\${V${i + 1}}`;
    expect(expand_text_vars("${V1}", resolver(vars))).toBe("${V9}");
  });

  test("a cycle keeps the reference with a warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(expand_text_vars("${A}", resolver({ A: "x${A}" }))).toBe("x${A}");
    expect(warn.mock.calls[0].at(-1)).toBe('Cycle reference "A" in text "x${A}"');
  });

  test("a resolver that expands the same name again does not recurse", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const self = {
      resolve_text_var(n: string): string | undefined {
        return n === "VALUE" ? expand_text_vars("${VALUE}", self) : undefined;
      },
    };
    expect(expand_text_vars("${VALUE}", self)).toBe("${VALUE}");
  });
});
