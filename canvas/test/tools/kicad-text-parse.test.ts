import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, test, vi } from "vitest";
import { parse } from "../../../tools/kicad-text/parse.ts";
import { LogLevel } from "../../src/base/log.ts";
import { parser_log } from "../../src/kicad/parser.ts";

const ROOT = resolve(import.meta.dirname, "../../..");

afterEach(() => {
  parser_log.level = LogLevel.INFO;
  vi.restoreAllMocks();
});

describe("kicad-text parse", () => {
  test.each([
    {
      path: "R.kicad_mod",
      text: '(footprint "R" (version 20241229) (layer "F.Cu") (fp_line (start 0 0) (end 1 0) (layer "F.SilkS")) (pad "1" smd rect (at 0 0) (size 1 1) (layers "F.Cu")) (pad "2" smd rect (at 1 0) (size 1 1) (layers "F.Cu")))',
      out: { kind: "kicad_mod", version: 20241229, pads: 2, graphics: 1, symbols: 0, pins: 0 },
    },
    {
      path: "lib.kicad_sym",
      text: '(kicad_symbol_lib (version 20241209) (symbol "A" (symbol "A_1_1" (rectangle (start 0 0) (end 1 1)) (pin input line (at 0 0 0) (length 1) (name "x") (number "1")))) (symbol "B" (pin passive line (at 0 0 0) (length 1) (name "y") (number "2"))))',
      out: { kind: "kicad_sym", version: 20241209, pads: 0, graphics: 1, symbols: 2, pins: 2 },
    },
    {
      path: "board",
      text: '(kicad_pcb (version 20241229) (footprint "X" (pad "1" smd rect (at 0 0) (size 1 1) (layers "F.Cu"))))',
      out: { kind: "kicad_pcb", version: 20241229, pads: 1, graphics: 0, symbols: 0, pins: 0 },
    },
    {
      path: "s.kicad_sch",
      text: '(kicad_sch (version 20231120) (symbol (lib_id "L:X") (uuid "u") (pin "1" (uuid "p"))))',
      out: { kind: "kicad_sch", version: 20231120, pads: 0, graphics: 0, symbols: 1, pins: 1 },
    },
  ])("$path", ({ path, text, out }) => {
    const line = parse(text, path);
    expect(line.endsWith("\n") && !line.slice(0, -1).includes("\n")).toBe(true);
    expect(JSON.parse(line)).toEqual(out);
  });

  test("read errors are thrown", () => {
    expect(() => parse('(footprint "x" (version 1))', "x.kicad_mod")).toThrow(
      'kicad_mod: "x.kicad_mod" is version 1, outside the accepted dialect window [20211014, 20260206]',
    );
    expect(() => parse("(kicad_wks)", "x")).toThrow("x: not a KiCad footprint, board, symbol library or schematic");
  });

  test("the command prints the error on standard error with exit code 1", () => {
    const dir = mkdtempSync(join(tmpdir(), "qm-parse-"));
    const file = join(dir, "bad.kicad_mod");
    writeFileSync(file, "(footprint 'x')");
    let failure: { status?: number; stderr?: string; stdout?: string } = {};
    try {
      execFileSync("npx", ["tsx", join(ROOT, "tools/kicad-text.ts"), "parse", file], { encoding: "utf8", stdio: "pipe" });
    } catch (e) {
      failure = e as typeof failure;
    }
    expect(failure.status).toBe(1);
    expect(failure.stdout).toBe("");
    expect(failure.stderr).toContain("Unexpected character at index 11: '");
    // Starting npx and tsx takes well over vitest's 5 s default on a busy machine.
  }, 120_000);
});
