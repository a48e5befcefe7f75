import { describe, expect, test } from "vitest";
import { partKey, partSource, sourceText } from "../../src/lib/api/partKey.ts";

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
