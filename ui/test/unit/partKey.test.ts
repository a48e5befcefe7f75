import { describe, expect, test } from "vitest";
import { partKey, partSource, sourceText } from "../../src/lib/api/partKey.ts";
import { parseSortKey } from "../../src/lib/search/searchState.svelte.ts";
import { SORT_OPTIONS } from "../../src/lib/strings.ts";

describe("a part's source", () => {
  test.each([
    { source: undefined, text: "jlc", catalog: "jlc" },
    { source: null, text: "jlc", catalog: "jlc" },
    { source: "", text: "jlc", catalog: "jlc" },
    { source: "jlc", text: "jlc", catalog: "jlc" },
    { source: "mouser", text: "mouser", catalog: "mouser" },
    { source: "digikey", text: "digikey", catalog: "digikey" },
    // Compared exactly: another spelling is no known catalog, yet keys with its own text.
    { source: "Mouser", text: "Mouser", catalog: null },
    { source: "lcsc", text: "lcsc", catalog: null },
  ])("$source: sent as $text, read as $catalog", ({ source, text, catalog }) => {
    const part = { lcsc: 2040, source };
    expect(sourceText(part)).toBe(text);
    expect(partSource(part)).toBe(catalog);
    expect(partKey(part)).toBe(`${text}:2040`);
  });
});

describe("the sort control's value", () => {
  test("each entry reads as its own key; any other text as none", () => {
    for (const o of SORT_OPTIONS) expect(parseSortKey(o.key)).toBe(o.key);
    for (const text of ["", "stock", "STOCK_DESC", "price"]) expect(parseSortKey(text)).toBeNull();
  });
});
