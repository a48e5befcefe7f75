// The page's copy of the import's name rule against the back end's: both
// read the one case table (app/kicad/request/lib_item_name_cases.json), and
// whatever a server sends, the names the page makes of it pass the rule.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { footprintFileName, prepareImport } from "../../../src/lib/kicad/import.ts";
import { importableName, isImportableName } from "../../../src/lib/kicad/itemName.ts";
import { symbolItemName } from "../../../src/lib/kicad/symbol.ts";
import { emptyQmfp } from "./fixtures.ts";

interface NameCase {
  name: string;
  accepted: boolean;
  footprint: string;
  symbol: string;
}

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "..");
const table = JSON.parse(readFileSync(join(root, "app/kicad/request/lib_item_name_cases.json"), "utf8")) as {
  cases: NameCase[];
};

describe("the import's name rule", () => {
  test.each(table.cases)("$name", ({ name, accepted, footprint, symbol }) => {
    expect(isImportableName(name)).toBe(accepted);
    expect(footprintFileName(name)).toBe(footprint);
    expect(symbolItemName(name)).toBe(symbol);
    expect(isImportableName(footprint)).toBe(true);
    expect(isImportableName(symbol)).toBe(true);
  });

  test("a name the rule accepts is kept; a lone surrogate is refused and mended", () => {
    for (const { name, accepted } of table.cases) {
      if (accepted) expect(importableName(name)).toBe(name);
    }
    expect(isImportableName("\ud800x")).toBe(false);
    expect(importableName("\ud800x")).toBe("_x");
    expect(isImportableName("\ud83d\ude00")).toBe(true); // a pair is one character
  });

  test("every text becomes an importable name", () => {
    // Drawn from the characters the rule looks at, and a few others.
    const alphabet = ["-", ".", ".", "/", "\\", ":", " ", "\u00a0", "\u0085", "\t", "\u0000", "\ud800"];
    alphabet.push("C", "O", "N", "1", "x");
    let seed = 41;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
    for (let i = 0; i < 2000; i++) {
      let text = "";
      for (let n = next() % 8; n > 0; n--) text += alphabet[next() % alphabet.length];
      for (const made of [importableName(text), footprintFileName(text), symbolItemName(text)]) {
        expect(isImportableName(made), JSON.stringify([text, made])).toBe(true);
      }
    }
  });

  test.each([
    { label: "dots and a backslash", part: "..\\x", symbol: "__x" },
    { label: "a colon", part: "a:b", symbol: "a_b" },
    { label: "a lone dot", part: ".", symbol: "_" },
    { label: "a device name", part: "CON", symbol: "CON_" },
  ])("a symbol named by $label is importable with a matching link", ({ part, symbol }) => {
    const symbolText = `["PART",${JSON.stringify(part + ".1")}]`;
    const out = prepareImport(symbolText, JSON.stringify(emptyQmfp(part)), "X");
    expect(out.symbolName).toBe(symbol);
    expect(out.symbolText).toContain(`(symbol "${symbol}" `);
    expect(out.symbolText).toContain(`"quillmar-parts:${out.footprintName}"`);
    expect(isImportableName(out.footprintName)).toBe(true);
  });
});
