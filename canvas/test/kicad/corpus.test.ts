// The readers against real KiCad files (Debian's KiCad 9 footprints and
// symbol libraries, KiCad 6 footprints): every file in the accepted version
// window reads without error, and the model's counts agree with the text.
// A fixed sample runs by default; KICAD_CORPUS=full reads every file
// (`npm run test:corpus -w canvas`). The tests skip, saying why, when the
// corpus cannot be had.
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { LogLevel } from "../../src/base/log.ts";
import { UnknownWord } from "../../src/kicad/closed-words.ts";
import { parser_log } from "../../src/kicad/parser.ts";
import { KicadSch } from "../../src/kicad/schematic.ts";
import { LibSymbol } from "../../src/kicad/symbol-lib.ts";
import { ioFor } from "../../src/v2/io/registry.ts";
import { SexprWriter } from "../../src/v2/sexpr/writer.ts";
import { makeSchematicSymbol, setUuidGenerator, writeLibSymbol } from "../../src/v2/tools/sch/item-factory.ts";
import { corpus, corpusMissing, footprintFiles, sample, symbolFiles } from "../writer/corpus.ts";

const found = corpus();
const TIMEOUT_MS = 900_000;

const count = (text: string, re: RegExp) => (text.match(re) ?? []).length;
// Lists at the start of a line: quoted descriptions may mention "(pin 5)".
const PAD = /^\s*\(pad\s/gm;
const GRAPHIC = /^\s*\((fp_line|fp_circle|fp_arc|fp_poly|fp_rect|fp_text)\s/gm;
const TOP_SYMBOL = /^(\t| {2})\(symbol "/gm;
const PIN = /^\s*\(pin\s/gm;

interface Mismatch {
  file: string;
  problem: string;
}

function checkFootprints(files: string[]): { read: number; refused: Mismatch[]; mismatches: Mismatch[] } {
  const refused: Mismatch[] = [];
  const mismatches: Mismatch[] = [];
  let read = 0;
  for (const file of files) {
    const text = readFileSync(file, "utf8");
    let fp;
    try {
      fp = ioFor("kicad_mod").parse(text, file);
    } catch (e) {
      refused.push({ file, problem: (e as Error).message.slice(0, 200) });
      continue;
    }
    read++;
    const pads = count(text, PAD);
    const graphics = count(text, GRAPHIC);
    if (fp.pads.length !== pads) mismatches.push({ file, problem: `pads ${fp.pads.length} != ${pads}` });
    if (fp.drawings.length !== graphics) mismatches.push({ file, problem: `graphics ${fp.drawings.length} != ${graphics}` });
    if (!fp.reference) mismatches.push({ file, problem: "no reference" });
  }
  return { read, refused, mismatches };
}

/** What a library symbol holds that the library-symbol writer keeps. */
function projection(s: LibSymbol): unknown {
  return {
    name: s.name,
    flags: [s.power, s.power_scope, s.extends, s.in_bom, s.on_board, s.exclude_from_sim, s.in_pos_files],
    pin_names: s.pin_names,
    pin_numbers: s.pin_numbers,
    properties: [...s.properties.values()].map((p) => [p.name, p.text, p.at?.position, p.at?.rotation, p.private]),
    pins: s.pins.map((p) => [p.type, p.shape, p.at?.position, p.at?.rotation, p.length, p.hide, p.name.text, p.number.text]),
    drawings: s.drawings.map((d) => d.constructor.name),
    children: s.children.map((c) => projection(c)),
  };
}

describe.skipIf(!found)(`KiCad corpus${found ? "" : ` (${corpusMissing})`}`, { timeout: TIMEOUT_MS }, () => {
  beforeAll(() => {
    parser_log.level = LogLevel.ERROR;
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterAll(() => {
    parser_log.level = LogLevel.INFO;
    vi.restoreAllMocks();
  });

  test("KiCad 9 footprints read with the pads and graphics of their text", () => {
    const files = sample(footprintFiles(found!.kicad9), 10);
    expect(files.length).toBeGreaterThan(1000);
    const { read, refused, mismatches } = checkFootprints(files);
    expect(refused).toEqual([]);
    expect(mismatches).toEqual([]);
    expect(read).toBe(files.length);
  });

  test("KiCad 6 footprints read, only legacy (module …) files are refused", () => {
    const files = sample(footprintFiles(found!.kicad6), 10);
    expect(files.length).toBeGreaterThan(1000);
    const { read, refused, mismatches } = checkFootprints(files);
    expect(mismatches).toEqual([]);
    expect(refused.filter((r) => !r.problem.startsWith("Expression must start with footprint, but found module"))).toEqual([]);
    expect(read).toBeGreaterThan(files.length * 0.95);
  });

  test("every pad type, shape and anchor of KiCad 9 and KiCad 6 footprints is a word the reader names", () => {
    const unknown = new Set<string>();
    for (const share of [found!.kicad9, found!.kicad6]) {
      for (const file of sample(footprintFiles(share), 40)) {
        let fp;
        try {
          fp = ioFor("kicad_mod").parse(readFileSync(file, "utf8"), file);
        } catch {
          continue; // legacy (module …) files; the tests above account for refusals
        }
        for (const pad of fp.pads) {
          for (const [what, word] of [["type", pad.type], ["shape", pad.shape], ["anchor", pad.options?.anchor]]) {
            if (word instanceof UnknownWord) unknown.add(`${what} ${word}`);
          }
        }
      }
    }
    expect([...unknown]).toEqual([]);
  });

  test("KiCad 9 symbol libraries read with the symbols and pins of their text", () => {
    const files = sample(symbolFiles(found!.kicad9), 10);
    expect(files.length).toBeGreaterThan(20);
    const mismatches: Mismatch[] = [];
    for (const file of files) {
      const text = readFileSync(file, "utf8");
      const lib = ioFor("kicad_sym").parse(text, file);
      let pins = 0;
      for (const s of lib.symbols) for (const unit of [s, ...s.children]) pins += unit.pins.length;
      const expected = { symbols: count(text, TOP_SYMBOL), pins: count(text, PIN) };
      if (lib.symbols.length !== expected.symbols || pins !== expected.pins) {
        mismatches.push({ file, problem: `symbols ${lib.symbols.length}/${expected.symbols}, pins ${pins}/${expected.pins}` });
      }
    }
    expect(mismatches).toEqual([]);
  });

  test("KiCad 9 symbols survive the library-symbol writer and can be placed", () => {
    let n = 0;
    setUuidGenerator(() => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}`);
    try {
      const files = sample(symbolFiles(found!.kicad9), 20);
      const differ: string[] = [];
      const failed: string[] = [];
      let placed = 0;
      for (const file of files) {
        const lib = ioFor("kicad_sym").parse(readFileSync(file, "utf8"), file);
        for (const symbol of lib.symbols) {
          const w = new SexprWriter();
          writeLibSymbol(w, symbol);
          const again = new LibSymbol(w.text());
          if (JSON.stringify(projection(again)) !== JSON.stringify(projection(symbol))) differ.push(String(symbol.name));
          if (symbol.extends !== undefined) continue;
          try {
            const doc = new KicadSch("preview.kicad_sch", '(kicad_sch (version 20231120) (paper "A4"))');
            const sym = makeSchematicSymbol(doc, symbol, `Preview:${String(symbol.name)}`, { x: 148.59, y: 104.14 } as never);
            if (sym.lib_symbol === undefined) failed.push(String(symbol.name));
            placed++;
          } catch (e) {
            failed.push(`${String(symbol.name)}: ${(e as Error).message}`);
          }
        }
      }
      expect(differ).toEqual([]);
      expect(failed).toEqual([]);
      expect(placed).toBeGreaterThan(100);
    } finally {
      setUuidGenerator(null);
    }
  });
});
