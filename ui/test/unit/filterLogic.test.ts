import { describe, expect, test } from "vitest";
import {
  activeSpecFilters,
  facetOf,
  groupCategories,
  isSpecActive,
  mergeCategoryCounts,
  mergeNameCounts,
  parseBound,
  specChipText,
} from "../../src/lib/filters/filterLogic.ts";
import type { CategoryCount } from "../../src/lib/api/types.ts";

const row = (category: string, subcategory: string, count: number): CategoryCount => ({ category, subcategory, count });

describe("range bounds", () => {
  test.each([
    { text: "abc", bound: null },
    { text: "", bound: null },
    { text: "   ", bound: null },
    { text: " 10 ", bound: 10 },
    { text: "-2.5", bound: -2.5 },
    { text: "1e3", bound: 1000 },
    { text: "Infinity", bound: null },
  ])("'$text' → $bound", ({ text, bound }) => {
    expect(parseBound(text)).toBe(bound);
  });
});

describe("spec filters", () => {
  const f = (key: string, values: string[], min: number | null, max: number | null) => ({ key, values, min, max });

  test.each([
    { filter: f("R", [], null, null), active: false, chip: "R: –" },
    { filter: f("R", ["1k"], null, null), active: true, chip: "R: 1" },
    { filter: f("R", ["1k", "2k"], 1, 5), active: true, chip: "R: 2" },
    { filter: f("R", [], 1, null), active: true, chip: "R: 1–" },
    { filter: f("R", [], null, 5), active: true, chip: "R: –5" },
    { filter: f("R", [], 0, 5), active: true, chip: "R: 0–5" },
  ])("$chip active=$active", ({ filter, active, chip }) => {
    expect(isSpecActive(filter)).toBe(active);
    if (active) expect(specChipText(filter)).toBe(chip);
  });

  test("active list leaves out inactive entries and the excluded key", () => {
    const map = { A: f("A", ["x"], null, null), B: f("B", [], null, null), C: f("C", [], 1, null) };
    expect(activeSpecFilters(map).map((x) => x.key)).toEqual(["A", "C"]);
    expect(activeSpecFilters(map, "A").map((x) => x.key)).toEqual(["C"]);
  });
});

describe("category grouping", () => {
  test("blank categories go to Other; groups by total, rows by count, ties keep order", () => {
    const groups = groupCategories([
      row("Resistors", "Chip", 10),
      row("", "Loose", 3),
      row("Capacitors", "MLCC", 20),
      row("Resistors", "Array", 10),
      row("  ", "Blank", 2),
      row(null as unknown as string, "Null", 1),
      row("Resistors", "Network", 15),
      row("Diodes", "Zener", 6),
    ]);
    expect(groups.map((g) => [g.category, g.total])).toEqual([
      ["Resistors", 35],
      ["Capacitors", 20],
      ["Other", 6],
      ["Diodes", 6],
    ]);
    expect(groups[0].subcategories.map((s) => s.subcategory)).toEqual(["Network", "Chip", "Array"]);
    // Rows of "Other" keep their own category value, so each browses what the back end sent.
    expect(groups[2].subcategories.map((s) => s.category)).toEqual(["", "  ", null]);
  });

  test("a repeated row from a second library adds into the group total", () => {
    const groups = groupCategories([row("Resistors", "Chip", 10), row("Resistors", "Chip", 4)]);
    expect(groups).toHaveLength(1);
    expect(groups[0].total).toBe(14);
    expect(groups[0].subcategories).toHaveLength(2);
  });

  test("empty input gives no groups", () => {
    expect(groupCategories([])).toEqual([]);
  });
});

describe("merging the lists of several libraries", () => {
  test("names are merged with their counts added, most parts first, ties in first order", () => {
    expect(
      mergeNameCounts([
        { name: "0402", count: 38 }, { name: "0603", count: 10 }, { name: "0805", count: 5 },
        { name: "0603", count: 30 }, { name: "1206", count: 5 },
      ]),
    ).toEqual([{ name: "0603", count: 40 }, { name: "0402", count: 38 }, { name: "0805", count: 5 }, { name: "1206", count: 5 }]);
  });

  test("category pairs are merged in the order of first appearance", () => {
    expect(mergeCategoryCounts([row("R", "Chip", 2), row("C", "MLCC", 5), row("R", "Chip", 3), row("R", "", 1)])).toEqual([
      row("R", "Chip", 5), row("C", "MLCC", 5), row("R", "", 1),
    ]);
  });
});

describe("facet kinds", () => {
  test.each([
    { kind: "numeric", read: "numeric" },
    { kind: "enum", read: "enum" },
    { kind: "Numeric", read: null },
    { kind: "range", read: null },
    { kind: "", read: null },
  ])("'$kind' reads as $read, the other members kept", ({ kind, read }) => {
    expect(facetOf({ key: "Resistance", kind, unit: "Ω", part_count: 7 })).toEqual({
      key: "Resistance", kind: read, unit: "Ω", part_count: 7,
    });
  });
});
