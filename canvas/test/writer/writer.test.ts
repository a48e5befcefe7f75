// KiCad-exact writing: number and string forms, the token stream writer and
// its errors, and the layout pass on small fixtures.

import { describe, expect, test } from "vitest";
import { formatDouble, normalize, quoteString, SexprWriter } from "../../src/v2/sexpr/writer.ts";

describe("formatDouble", () => {
  test.each([
    { value: 0, text: "0" },
    { value: -0, text: "0" },
    { value: 100, text: "100" },
    { value: 1.27, text: "1.27" },
    { value: -2.54, text: "-2.54" },
    { value: 1 / 3, text: "0.3333333333" },
    { value: 0.1 + 0.2, text: "0.3" },
    { value: 123456.789, text: "123456.789" },
    { value: 1e10, text: "1e+10" },
    { value: 1.2345678901e10, text: "1.23456789e+10" },
    { value: 9999999999.5, text: "1e+10" },
    { value: 1.5e300, text: "1.5e+300" },
    { value: 1e100, text: "1e+100" },
    // fixed point with 16 decimals up to 0.0001
    { value: 0.00005, text: "0.00005" },
    { value: 0.000012345678912, text: "0.000012345678912" },
    { value: 0.0001, text: "0.0001" },
    { value: 2.5e-5, text: "0.000025" },
    { value: 1e-20, text: "0" },
    { value: -1e-20, text: "-0" },
    { value: -6e-17, text: "-0.0000000000000001" },
    { value: 5e-324, text: "0" },
    // just above 0.0001: 10 significant digits
    { value: 0.000100000000001, text: "0.0001" },
    { value: 0.00010000001, text: "0.00010000001" },
    // exact binary ties go to the even digit, as KiCad's own output does
    { value: 1.0009765625, text: "1.000976562" },
    { value: 1.0029296875, text: "1.002929688" },
    { value: -1.0009765625, text: "-1.000976562" },
    { value: 2 ** -17, text: "0.0000076293945312" },
    { value: 3 * 2 ** -17, text: "0.0000228881835938" },
    // near ties that are not exact round to nearest
    { value: 1.00097656250001, text: "1.000976563" },
    { value: 2.0000000004, text: "2" },
  ])("$value gives $text", ({ value, text }) => {
    expect(formatDouble(value)).toBe(text);
  });

  test("short decimals and arbitrary doubles above 0.0001 give 10 significant digits, rounded to nearest", () => {
    // toPrecision rounds the exact value too; it differs only at exact ties (the table above has them),
    // so values that may be one are left out.
    const reference = (v: number) => {
      if (/5e|5$/.test(v.toPrecision(11).replace(/e.*$/, "e"))) return "tie";
      const text = v.toPrecision(10);
      if (text.includes("e")) return undefined;
      return text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text;
    };
    let seed = 7;
    const random = () => ((seed = (seed * 48271) % 2147483647) / 2147483647);
    const values: number[] = [];
    for (let i = 0; i < 20000; i++) {
      const digits = 1 + Math.floor(random() * 12);
      const scale = 10 ** (Math.floor(random() * 14) - 4);
      const sign = random() < 0.5 ? -1 : 1;
      values.push(sign * (Math.round(random() * 10 ** digits) / 10 ** digits) * scale, sign * random() * scale);
    }
    let compared = 0;
    for (const v of values) {
      if (Math.abs(v) <= 0.0001 || Math.abs(v) >= 1e10 || reference(v) === "tie") continue;
      expect(formatDouble(v), String(v)).toBe(reference(v));
      compared++;
    }
    expect(compared).toBeGreaterThan(30000);
  });
});

describe("quoteString", () => {
  test.each([
    { name: "empty", value: "", text: '""' },
    { name: "plain", value: "R_0603", text: '"R_0603"' },
    { name: "quote and backslash", value: 'a"b\\c', text: '"a\\"b\\\\c"' },
    { name: "tab kept raw", value: "a\tb", text: '"a\tb"' },
    { name: "line feed and carriage return", value: "a\nb\r", text: '"a\\nb\\r"' },
    { name: "NUL and other control characters dropped", value: "RE\0F\x01*\x1f*", text: '"REF**"' },
    { name: "non-ASCII unchanged", value: "Ä µ 中 😀", text: '"Ä µ 中 😀"' },
    { name: "parentheses", value: "(x)", text: '"(x)"' },
  ])("$name", ({ value, text }) => {
    expect(quoteString(value)).toBe(text);
  });

  test("the five characters a\"b\\c become nine", () => {
    expect([...quoteString('a"b\\c')]).toHaveLength(9);
  });
});

describe("SexprWriter", () => {
  test("chains operations into one line with blanks before closing parentheses", () => {
    const w = new SexprWriter()
      .open("at").number(0).number(-1.43).number(0).close()
      .stringPair("layer", "F.Cu")
      .integerPair("version", 20241229)
      .numberPair("width", 0.12)
      .boolPair("fill", false)
      .boolPair("locked", true)
      .uuid("1234")
      .openAnonymous().atom("smd").integer(-3).integer(1e21).close();
    expect(w.text()).toBe(
      '(at 0 -1.43 0 ) (layer "F.Cu" ) (version 20241229 ) (width 0.12 ) (fill no ) (locked yes ) ' +
        '(uuid "1234" ) ( smd -3 1000000000000000000000 )',
    );
    expect(w.text()).toBe(w.text()); // text() does not empty the writer
  });

  test("textInLines keeps the asked-for breaks and writes no blank inside parentheses", () => {
    const w = new SexprWriter()
      .open("lib")
      .lineBreak(1).open("item").string("a b").openAnonymous().atom("x").close()
      .lineBreak(2).integerPair("id", 0)
      .lineBreak(1).close()
      .lineBreak(0).close();
    expect(w.textInLines()).toBe('(lib\n\t(item "a b" (x)\n\t\t(id 0)\n\t)\n)\n');
    expect(w.text()).toBe('(lib (item "a b" ( x ) (id 0 ) ) )');
    expect(new SexprWriter().lineBreak(2).atom("a").lineBreak(1).textInLines()).toBe("\t\ta\n");
  });

  test("string accepts any text", () => {
    expect(new SexprWriter().string('(a "b")').text()).toBe('"(a \\"b\\")"');
  });

  const tail = (w: SexprWriter) => w.open("footprint").string("X").open("pad").string("1").atom("smd");
  test.each([
    {
      name: "close without open",
      run: () => new SexprWriter().close(),
      message: "SexprWriter.close() without a matching open()",
    },
    {
      name: "number NaN",
      run: () => tail(new SexprWriter()).number(NaN),
      message: 'SexprWriter.number(): not a finite number: NaN (near …(footprint "X" (pad "1" smd)',
    },
    {
      name: "number -Infinity",
      run: () => new SexprWriter().number(-Infinity),
      message: "SexprWriter.number(): not a finite number: -Infinity (near …)",
    },
    {
      name: "numberPair Infinity",
      run: () => new SexprWriter().numberPair("width", Infinity),
      message: "SexprWriter.number(): not a finite number: Infinity (near …)",
    },
    {
      name: "integer fraction",
      run: () => new SexprWriter().open("a").integer(1.5),
      message: "SexprWriter.integer(): not an integer: 1.5 (near …(a)",
    },
    {
      name: "integer NaN",
      run: () => new SexprWriter().integerPair("version", NaN),
      message: "SexprWriter.integer(): not an integer: NaN (near …)",
    },
    {
      name: "text with one list open",
      run: () => new SexprWriter().open("a").open("b").close().text(),
      message: "SexprWriter.text(): 1 unclosed list(s) (near …(a (b ))",
    },
    {
      name: "textInLines with one list open",
      run: () => new SexprWriter().open("a").textInLines(),
      message: "SexprWriter.textInLines(): 1 unclosed list(s) (near …(a)",
    },
    {
      name: "lineBreak of a negative tab count",
      run: () => new SexprWriter().open("a").lineBreak(-1),
      message: "SexprWriter.lineBreak(): not a tab count: -1 (near …(a)",
    },
    {
      name: "lineBreak of a fraction",
      run: () => new SexprWriter().lineBreak(1.5),
      message: "SexprWriter.lineBreak(): not a tab count: 1.5 (near …)",
    },
    {
      name: "open of a token with a blank",
      run: () => new SexprWriter().open("a b"),
      message: 'SexprWriter: invalid atom token "a b" (near …)',
    },
    {
      name: "atom of the empty text",
      run: () => new SexprWriter().atom(""),
      message: 'SexprWriter: invalid atom token "" (near …)',
    },
    {
      name: "atom with a parenthesis",
      run: () => new SexprWriter().atom("a)"),
      message: 'SexprWriter: invalid atom token "a)" (near …)',
    },
    {
      name: "atom with a no-break space",
      run: () => new SexprWriter().atom("a\u00a0b"),
      message: 'SexprWriter: invalid atom token "a\u00a0b" (near …)',
    },
    {
      name: "atom with a byte-order mark",
      run: () => new SexprWriter().atom("\ufeffa"),
      message: 'SexprWriter: invalid atom token "\ufeffa" (near …)',
    },
    {
      name: "atom with a quote",
      run: () => new SexprWriter().atom('a"'),
      message: 'SexprWriter: invalid atom token "a\\"" (near …)',
    },
    {
      name: "tail holds the last eight parts",
      run: () => {
        const w = new SexprWriter().open("a");
        for (let i = 1; i <= 10; i++) w.integer(i);
        return w.atom("(");
      },
      message: 'SexprWriter: invalid atom token "(" (near …3 4 5 6 7 8 9 10)',
    },
  ])("fails: $name", ({ run, message }) => {
    expect(run).toThrow(new Error(message));
  });

  test("a failed call writes nothing and the writer stays usable", () => {
    const w = new SexprWriter().open("a");
    expect(() => w.number(NaN)).toThrow();
    expect(() => w.numberPair("b", NaN)).toThrow();
    expect(() => w.integerPair("c", 0.5)).toThrow();
    expect(() => w.open("")).toThrow();
    expect(w.number(1).close().text()).toBe("(a 1 )");
  });
});

describe("normalize", () => {
  const lines = (...l: string[]) => l.join("\n") + "\n";

  test("footprint with a pad", () => {
    const w = new SexprWriter()
      .open("footprint").string("R_0603")
      .integerPair("version", 20241229)
      .stringPair("generator", "pcbnew")
      .stringPair("layer", "F.Cu")
      .open("attr").atom("smd").close()
      .open("pad").string("1").atom("smd").atom("roundrect")
      .open("at").number(-0.8).number(0).close()
      .open("size").number(0.8).number(0.95).close()
      .open("layers").string("F.Cu").string("F.Mask").string("F.Paste").close()
      .numberPair("roundrect_rratio", 0.25)
      .close()
      .boolPair("embedded_fonts", false)
      .close();
    expect(normalize(w.text())).toBe(
      lines(
        '(footprint "R_0603"',
        "\t(version 20241229)",
        '\t(generator "pcbnew")',
        '\t(layer "F.Cu")',
        "\t(attr smd)",
        '\t(pad "1" smd roundrect',
        "\t\t(at -0.8 0)",
        "\t\t(size 0.8 0.95)",
        '\t\t(layers "F.Cu" "F.Mask" "F.Paste")',
        "\t\t(roundrect_rratio 0.25)",
        "\t)",
        "\t(embedded_fonts no)",
        ")",
      ),
    );
  });

  test("runs of xy lists share lines below column 99", () => {
    const xy = "(xy -1.2345 0.7312)";
    const src = `(footprint "P" (fp_poly (pts ${Array(12).fill(xy).join(" ")}) (layer "F.SilkS")))`;
    expect(normalize(src)).toBe(
      lines(
        '(footprint "P"',
        "\t(fp_poly",
        "\t\t(pts",
        "\t\t\t" + Array(5).fill(xy).join(" "),
        "\t\t\t" + Array(5).fill(xy).join(" "),
        "\t\t\t" + Array(2).fill(xy).join(" "),
        "\t\t)",
        '\t\t(layer "F.SilkS")',
        "\t)",
        ")",
      ),
    );
  });

  test("a long list breaks at the first blank from column 72", () => {
    const names = ["*.Cu", "*.Mask", "F.SilkS", "B.SilkS", "F.Fab", "B.Fab", "F.CrtYd", "B.CrtYd", "F.Paste", "B.Paste", "Edge.Cuts"];
    const q = (l: string[]) => l.map((n) => `"${n}"`).join(" ");
    const src = `(footprint "L" (pad "1" thru_hole circle (layers ${q(names)})))`;
    expect(normalize(src)).toBe(
      lines(
        '(footprint "L"',
        '\t(pad "1" thru_hole circle',
        "\t\t(layers " + q(names.slice(0, 8)),
        "\t\t\t" + q(names.slice(8)),
        "\t\t)",
        "\t)",
        ")",
      ),
    );
  });

  test("columns count UTF-8 bytes: a pad number of 40 × Ä", () => {
    // As KiCad 9 itself saves this pad.
    const number = "Ä".repeat(40);
    const src = `(footprint "U" (pad "${number}" smd rect (at 0 0) (size 1 1) (layers "F.Cu")) (embedded_fonts no))`;
    expect(normalize(src)).toBe(
      lines(
        '(footprint "U"',
        `\t(pad "${number}"`,
        "\t\tsmd rect",
        "\t\t(at 0 0",
        "\t\t)",
        "\t\t(size 1 1)",
        '\t\t(layers "F.Cu")',
        "\t)",
        "\t(embedded_fonts no)",
        ")",
      ),
    );
  });

  test.each([
    { name: "bare token after an inner list closes on the same line", src: "(a (b c) d)", out: "(a\n\t(b c) d)\n" },
    { name: "extra white space collapses", src: " ( a\t\t(b \n c )\r\n  d ) \n\n", out: "(a\n\t(b c) d)\n" },
    { name: "white space inside strings is kept", src: '(a "x  (y\n" b)', out: '(a "x  (y\n" b)\n' },
    { name: "an escaped quote followed by ( opens no list", src: '(a "q\\"(" (b))', out: '(a "q\\"("\n\t(b)\n)\n' },
    { name: "an escaped backslash ends the string", src: '(a "q\\\\" (b))', out: '(a "q\\\\"\n\t(b)\n)\n' },
    { name: "text before the first list", src: "junk (a (b))", out: "junk\n(a\n\t(b)\n)\n" },
    { name: "empty text", src: "", out: "\n" },
    { name: "surplus closing parenthesis", src: "(a))", out: "(a)\n)\n" },
    { name: "two top-level lists", src: "(a)(b)", out: "(a)\n(b)\n" },
  ])("$name", ({ src, out }) => {
    expect(normalize(src)).toBe(out);
  });

  test("idempotent on its own output", () => {
    const src = `(kicad_symbol_lib (version 20241209) (symbol "A" (pin passive line (at 0 0 0) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))))))`;
    const once = normalize(src);
    expect(normalize(once)).toBe(once);
  });
});
