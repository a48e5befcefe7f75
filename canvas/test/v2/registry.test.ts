import { describe, expect, test } from "vitest";
import { IoRegistry, ioFor } from "../../src/v2/io/registry.ts";

const texts: Record<string, (v: string) => string> = {
  kicad_mod: (v) => `(footprint "X" ${v} (layer "F.Cu") (pad "1" smd rect (at 0 0) (size 1 1) (layers "F.Cu")))`,
  kicad_pcb: (v) => `(kicad_pcb ${v})`,
  kicad_sym: (v) => `(kicad_symbol_lib ${v} (symbol "A"))`,
  kicad_sch: (v) => `(kicad_sch ${v} (paper "A4"))`,
};

describe("file registry", () => {
  test.each([
    { kind: "kicad_mod", version: 20211014, ok: true },
    { kind: "kicad_mod", version: 20211013, ok: false, window: "[20211014, 20260206]" },
    { kind: "kicad_mod", version: 20260206, ok: true },
    { kind: "kicad_mod", version: 20260207, ok: false, window: "[20211014, 20260206]" },
    { kind: "kicad_pcb", version: 20241229, ok: true },
    { kind: "kicad_pcb", version: 20211013, ok: false, window: "[20211014, 20260206]" },
    { kind: "kicad_sym", version: 20251024, ok: true },
    { kind: "kicad_sym", version: 20251025, ok: false, window: "[20211123, 20251024]" },
    { kind: "kicad_sym", version: 20211014, ok: false, window: "[20211123, 20251024]" },
    { kind: "kicad_sch", version: 20260101, ok: true },
    { kind: "kicad_sch", version: 20211122, ok: false, window: "[20211123, 20260101]" },
  ])("$kind at $version", ({ kind, version, ok, window }) => {
    const io = ioFor(kind);
    const parse = () => io.parse(texts[kind](`(version ${version})`), "f.x");
    if (ok) expect((parse() as { version: number }).version).toBe(version);
    else expect(parse).toThrow(`${kind}: "f.x" is version ${version}, outside the accepted dialect window ${window}`);
  });

  test.each(["", '(version "20241229")', "(version x)"])("a missing version: %s", (v) => {
    expect(() => ioFor("kicad_mod").parse(texts.kicad_mod(v), "a.kicad_mod")).toThrow(
      'kicad_mod: "a.kicad_mod" has no (version …) header — not a valid document',
    );
  });

  test("read errors win over the version check", () => {
    expect(() => ioFor("kicad_mod").parse("(footprint 'x')", "a")).toThrow("Unexpected character at index 11: '");
    expect(() => ioFor("kicad_sym").parse("(module x)", "a")).toThrow("Expression must start with kicad_symbol_lib");
  });

  test("models and filenames", () => {
    const board = ioFor("kicad_pcb").parse(texts.kicad_pcb("(version 20241229)"), "b.kicad_pcb");
    expect(board.filename).toBe("b.kicad_pcb");
    const fp = ioFor("kicad_mod").parse(texts.kicad_mod("(version 20241229)"), "x.kicad_mod");
    expect(fp.pads).toHaveLength(1);
    expect(ioFor("kicad_sym").parse(texts.kicad_sym("(version 20241209)"), "s").filename).toBe("s");
    expect(ioFor("kicad_sch").outputVersion).toBe(20260101);
    expect(ioFor("kicad_sym").acceptsVersions).toEqual([20211123, 20251024]);
  });

  test("unregistered kinds", () => {
    expect(() => ioFor("kicad_wks")).toThrow(
      'IoRegistry: no IO plugin registered for "kicad_wks" (registered: kicad_sch, kicad_sym, kicad_pcb, kicad_mod)',
    );
    expect(() => new IoRegistry().get("kicad_sch")).toThrow('for "kicad_sch" (registered: none)');
  });
});
