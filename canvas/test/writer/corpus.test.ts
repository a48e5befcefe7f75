// The layout pass and the number and string forms against real KiCad 9
// files: every footprint that KiCad's board editor saved (generator
// "pcbnew") and every symbol library come out of `normalize` byte for byte,
// and every number and string token re-formats to itself.
//
// Excluded: RF_Module/RMC20452T, whose font lists were joined onto one line
// by hand after KiCad saved it; numbers inside (xyz …) lists (3D model
// offset, scale and rotation), which KiCad writes with another formatter
// ("-0" appears there) and which this system never writes.
// KiCad 6 footprints use another layout, so they serve the number and
// string forms only.
//
// A fixed sample runs by default; KICAD_CORPUS=full runs every file.

import { readFileSync } from "node:fs";
import { basename, dirname } from "node:path";
import { describe, expect, test } from "vitest";
import { formatDouble, normalize, quoteString } from "../../src/v2/sexpr/writer.ts";
import { isNumberToken, scanTokens, unquoteString } from "../../src/v2/sexpr/tokens.ts";
import { corpus, corpusMissing, footprintFiles, sample, symbolFiles } from "./corpus.ts";

const found = corpus();
const EXCLUDED = new Set(["RF_Module.pretty/RMC20452T.kicad_mod"]);

function shortName(file: string): string {
  return `${basename(dirname(file))}/${basename(file)}`;
}

function pcbnewFootprints(): string[] {
  if (!found) return [];
  return footprintFiles(found.kicad9).filter((f) => {
    if (EXCLUDED.has(shortName(f))) return false;
    return /^\(footprint [^\n]*\n\t\(version \d+\)\n\t\(generator "pcbnew"\)/.test(readFileSync(f, "utf8").slice(0, 400));
  });
}

/** Tokens whose form does not survive a round trip, as "token -> form". */
function tokenMisses(text: string): string[] {
  const misses: string[] = [];
  const heads: string[] = [];
  let afterOpen = false;
  for (const tok of scanTokens(text)) {
    if (tok.kind === "open") {
      afterOpen = true;
      continue;
    }
    if (tok.kind === "close") {
      heads.pop();
      afterOpen = false;
      continue;
    }
    if (afterOpen) {
      heads.push(tok.kind === "atom" ? tok.text : "");
      afterOpen = false;
      continue;
    }
    if (tok.kind === "string") {
      const again = quoteString(unquoteString(tok.text));
      if (again !== tok.text) misses.push(`${tok.text} -> ${again}`);
    } else if (isNumberToken(tok.text) && heads[heads.length - 1] !== "xyz") {
      const again = formatDouble(Number(tok.text));
      if (again !== tok.text) misses.push(`${tok.text} -> ${again}`);
    }
  }
  return misses;
}

const TIMEOUT_MS = 600_000;

describe.skipIf(!found)(`KiCad 9 corpus${found ? "" : ` (${corpusMissing})`}`, { timeout: TIMEOUT_MS }, () => {
  const footprints = sample(pcbnewFootprints(), 10);
  const symbols = sample(found ? symbolFiles(found.kicad9) : [], 10);
  const kicad6 = sample(found ? footprintFiles(found.kicad6) : [], 25);

  test("the corpus holds what the tests expect", () => {
    expect(footprints.length).toBeGreaterThan(300);
    expect(symbols.length).toBeGreaterThan(20);
    expect(kicad6.length).toBeGreaterThan(400);
  });

  test("normalize reproduces pcbnew footprints byte for byte", () => {
    const differ = footprints.filter((f) => {
      const text = readFileSync(f, "utf8");
      return normalize(text) !== text;
    });
    expect(differ.map(shortName)).toEqual([]);
  });

  test("normalize reproduces symbol libraries byte for byte", () => {
    const differ = symbols.filter((f) => {
      const text = readFileSync(f, "utf8");
      return normalize(text) !== text;
    });
    expect(differ.map((f) => basename(f))).toEqual([]);
  });

  test("number and string tokens re-format to themselves", () => {
    const misses: string[] = [];
    for (const f of [...footprints, ...symbols, ...kicad6]) {
      for (const m of tokenMisses(readFileSync(f, "utf8"))) misses.push(`${basename(f)}: ${m}`);
    }
    expect(misses.slice(0, 20)).toEqual([]);
  });
});
