import { describe, expect, test } from "vitest";
import { BADGE_TEXT, badgeKind, formatPrice, formatStock, installProgressText, libraryUpdateText } from "../../src/lib/format.ts";
import { T } from "../../src/lib/strings.ts";

describe("row formatters", () => {
  test.each([
    { price: null, text: "—" },
    { price: 0, text: "—" },
    { price: -1, text: "—" },
    { price: 0.0123, text: "$0.0123" },
    { price: 0.5, text: "$0.5000" },
    { price: 12.34567, text: "$12.3457" },
  ])("price $price → $text", ({ price, text }) => {
    expect(formatPrice(price)).toBe(text);
  });

  test.each([
    { stock: 0, text: "0" },
    { stock: 999, text: "999" },
    { stock: 1000, text: "1K" },
    { stock: 1500, text: "2K" },
    { stock: 999_999, text: "1000K" },
    { stock: 1_000_000, text: "1.0M" },
    { stock: 2_500_000, text: "2.5M" },
  ])("stock $stock → $text", ({ stock, text }) => {
    expect(formatStock(stock)).toBe(text);
  });

  test.each([
    { basic: true, preferred: true, text: "Basic" },
    { basic: true, preferred: false, text: "Basic" },
    { basic: false, preferred: true, text: "Preferred" },
    { basic: false, preferred: false, text: "Extended" },
  ])("badge basic=$basic preferred=$preferred → $text", ({ basic, preferred, text }) => {
    const kind = badgeKind({ basic, preferred });
    expect(BADGE_TEXT[kind]).toBe(text);
    expect(`badge-${kind}`).toBe(`badge-${text.toLowerCase()}`);
  });
});

describe("texts", () => {
  test.each([
    { got: T.resultCount(100, true), want: "100+ results" },
    { got: T.resultCount(57, false), want: "57 results" },
    { got: T.crumb("Resistors", "Chip Resistor"), want: "Resistors › Chip Resistor" },
    { got: T.crumb("Resistors", null), want: "Resistors › All" },
    { got: T.noResultsFor("zzzz"), want: 'No results for "zzzz"' },
    { got: T.typeToSearch(2), want: "Type to search across 2 libraries" },
    { got: T.sizeMb(12.6), want: "13 MB" },
    { got: T.percent(41.6), want: "42%" },
    { got: installProgressText("downloading", 41.6), want: "42%" },
    { got: installProgressText("preparing", 41.6), want: "Preparing search 42%" },
    { got: libraryUpdateText("downloading", 41.6), want: "Updating parts database... 42%" },
    { got: libraryUpdateText("preparing", 41.6), want: "Preparing the parts database's search... 42%" },
    { got: T.chip("Yageo"), want: "Yageo ×" },
    { got: T.facetTitle("Resistance", "Ω"), want: "Resistance (Ω)" },
    { got: T.facetTitle("Tolerance", null), want: "Tolerance" },
    { got: "✓" + T.kicadDetected("9.0.1"), want: "✓ KiCad 9.0.1 detected" },
    { got: T.loadingMore, want: "Loading more\u2026" },
    { got: T.loading, want: "Loading..." },
  ])("$want", ({ got, want }) => {
    expect(got).toBe(want);
  });
});
