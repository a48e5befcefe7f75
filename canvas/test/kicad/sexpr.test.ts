import { afterEach, describe, expect, test, vi } from "vitest";
import { CLOSE, OPEN, listify, tokenize } from "../../src/kicad/tokenizer.ts";
import { P, T, parse_expr } from "../../src/kicad/parser.ts";
import { Vec2 } from "../../src/base/index.ts";

afterEach(() => vi.restoreAllMocks());

function quiet() {
  vi.spyOn(console, "info").mockImplementation(() => {});
  return vi.spyOn(console, "warn").mockImplementation(() => {});
}

describe("tokenize", () => {
  test("every token kind", () => {
    const tokens = [...tokenize('(at 1.5 -2 "q s")')];
    expect(tokens[0]).toBe(OPEN);
    expect(tokens.slice(1, 5).map((t) => [t.kind, t.value])).toEqual([
      ["ATOM", "at"],
      ["NUMBER", 1.5],
      ["NUMBER", -2],
      ["STRING", "q s"],
    ]);
    expect(tokens[5]).toBe(CLOSE);
    expect([...tokenize("(a)(b)")].filter((t) => t === OPEN)).toHaveLength(2);
  });

  test.each([
    { text: "x 12 12.5 -.5 12. 1.2.3 +4", items: ["x", 12, 12.5, -0.5, 12, 1.2, 4] },
    { text: '(net 1 "+3V3")', items: [["net", 1, "+3V3"]] },
    { text: "+3V3 10k 1e-5 1e5 1-2 12x3 ~", items: ["+3V3", "10k", "1e-5", "1e5", "1-2", "12x3", "~"] },
    { text: "0x1F 0x00000000_00000000_00000030_80000001", items: ["0x1F", "0x00000000_00000000_00000030_80000001"] },
    { text: "0xZZ", items: ["0xZZ"] },
    { text: "9a4f1c3e-0b1d-4a5e-8f00-123456789abc", items: ["9a4f1c3e-0b1d-4a5e-8f00-123456789abc"] },
    { text: 'yes "yes"', items: ["yes", "yes"] },
    { text: '"a\\tb" "a\\"b" "a\\\\b" "l\\nr\\r" "end\\"', items: ["a\\tb", 'a"b', "a\\b", "l\nr\r"] },
    { text: '"tail\\', items: [] },
    { text: 'x "unterminated', items: ["x"] },
    { text: "é∑ ß", items: ["é∑", "ß"] },
    { text: "-", items: [NaN] },
  ])("$text", ({ text, items }) => {
    expect(listify(text)).toEqual(items);
  });

  test.each([
    { text: "a(b", message: "Unexpected character while tokenizing atom at index 1: (\nContext: a(b" },
    { text: "(a 'b')", message: "Unexpected character at index 3: '\nContext: (a 'b')" },
    { text: "x\n(a 12;)\ny", message: "Unexpected character at index 7: ;, expected numeric.\nContext: \n(a 12;)" },
    { text: "0x1F?", message: "Unexpected character at index 4: ?, expected hexadecimal.\nContext: 0x1F?" },
    { text: "(a <)", message: "Unexpected character at index 3: <\nContext: (a <)" },
  ])("refuses $text", ({ text, message }) => {
    expect(() => listify(text)).toThrow(message);
  });

  test("lists", () => {
    expect(listify("(a)) (b)")).toEqual([["a"]]);
    expect(listify("(a (b c")).toEqual([["a", ["b", "c"]]]);
    expect(listify("")).toEqual([]);
  });
});

describe("parse_expr", () => {
  const defs = [
    P.start("rec"),
    P.positional("first", T.string),
    P.positional("second", T.number),
    P.pair("name", T.string),
    P.pair("count", T.number),
    P.list("layers", T.string),
    P.atom("hide"),
    P.atom("side", ["left", "right"]),
    P.collection("items", "item", (_o, _n, e) => e[1]),
    P.mapped_collection("byname", "named", (v: { k: string }) => v.k, (_o, _n, e) => ({ k: e[1], v: e[2] })),
    P.dict("props", "prop", (_o, _n, e) => e[0]),
    P.vec2("at"),
    P.color(),
    P.object("opts", { a: false, b: false }, P.atom("a"), P.atom("b")),
    P.expr("raw"),
    P.expr("shape", T.choice(["shape", (_o, _n, e) => e[1]])),
  ];

  test("fills every definition kind", () => {
    const r = parse_expr(
      `(rec "one" 2 (name "n") (count 3) (layers "F.Cu" B.Cu) hide right (item 1) (item 2)
        (named x 1) (named y 2) (named x 3) (prop a "1") (prop b "2") (prop a "3")
        (at 1 2) (color 255 0 0 0.5) (opts a) (opts b) (raw 1 2))`,
      ...defs,
    );
    expect(r).toMatchObject({
      first: "one",
      second: 2,
      name: "n",
      count: 3,
      layers: ["F.Cu", "B.Cu"],
      hide: true,
      side: "right",
      items: [1, 2],
      props: { a: "3", b: "2" },
      at: new Vec2(1, 2),
      opts: { a: true, b: true },
      raw: ["raw", 1, 2],
    });
    expect([...r.byname!.entries()]).toEqual([
      ["x", { k: "x", v: 3 }],
      ["y", { k: "y", v: 2 }],
    ]);
    expect(Object.keys(r.props!)).toEqual(["a", "b"]);
    expect([r.color!.r, r.color!.g, r.color!.a]).toEqual([1, 0, 0.5]);
  });

  test.each([
    { text: "(rec hide)", hide: true },
    { text: "(rec (hide))", hide: true },
    { text: "(rec (hide yes))", hide: true },
    { text: "(rec (hide no))", hide: false },
    { text: "(rec (hide no extra))", hide: true },
    { text: "(rec)", hide: undefined },
  ])("flag form $text", ({ text, hide }) => {
    expect(parse_expr(text, ...defs).hide).toBe(hide);
  });

  test("atoms with values", () => {
    const r = parse_expr(
      "(justify left bottom)",
      P.start("justify"),
      P.atom("horizontal", ["left", "right"]),
      P.atom("vertical", ["top", "bottom"]),
    );
    expect(r).toEqual({ horizontal: "left", vertical: "bottom" });
  });

  test("converters", () => {
    const r = parse_expr(
      '(rec (name 5) (count "7") (count 1e-5))',
      ...defs,
    );
    expect(r.name).toBeUndefined();
    expect(r.count).toBeUndefined();
    const b = (e: unknown) => T.boolean({}, "x", e);
    expect([b("no"), b("false"), b("yes"), b("true"), b("x"), b(""), b(0), b(2), b([]), b(undefined)]).toEqual([
      false, false, true, true, true, false, false, true, true, false,
    ]);
  });

  test("object merges over its start without changing it", () => {
    const start = { a: false, b: false };
    const r = parse_expr("(rec (o a))", P.start("rec"), P.object("o", start, P.atom("a")));
    expect(r.o).toEqual({ a: true, b: false });
    expect(start).toEqual({ a: false, b: false });
    const fresh = parse_expr("(rec (o a) (o b))", P.start("rec"), P.object("o", null, P.atom("a"), P.atom("b")));
    expect(fresh.o).toEqual({ b: true });
  });

  test("skips unknown items with a warning", () => {
    const warn = quiet();
    const r = parse_expr('(rec "a" 1 extra (mystery 1) (count 2))', ...defs);
    expect(r).toMatchObject({ first: "a", second: 1, count: 2 });
    expect(warn).toHaveBeenCalledTimes(2);
    expect(warn.mock.calls[0].at(-1)).toBe(
      'Bare element extra is undefined at position 2 in expression rec,a,1,extra,mystery,1,count,2',
    );
    expect(warn.mock.calls[1].at(-1)).toBe(
      "No definition found for element mystery,1 in expression rec,a,1,extra,mystery,1,count,2",
    );
  });

  test("a bare text that names a definition is never positional", () => {
    expect(parse_expr("(rec hide x)", ...defs)).toMatchObject({ hide: true, first: "x" });
  });

  test.each([
    { text: "(other 1)", message: "Expression must start with rec, but found other in other,1" },
    { text: "", message: "Expression must start with rec, but found undefined in " },
    { text: "(rec (shape x) (shape2))", message: "" },
  ])("start token: $text", ({ text, message }) => {
    if (message) expect(() => parse_expr(text, ...defs)).toThrow(message);
    else {
      quiet();
      expect(parse_expr(text, ...defs).shape).toBe("x");
    }
  });

  test("a throwing converter stops the parse", () => {
    expect(() => parse_expr("(rec (at 1))", ...defs)).toThrow("Invalid parameters x: 1, y: undefined.");
    expect(() =>
      parse_expr("(rec (s q))", P.start("rec"), P.expr("s", T.choice(["t", T.any]))),
    ).toThrow("No matched for s,q");
    expect(() =>
      parse_expr("(rec x)", P.start(["a", "b"])),
    ).toThrow("Expression must start with a,b, but found rec in rec,x");
  });
});
