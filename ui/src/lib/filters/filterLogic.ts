// Pure rules of the filter column: when a spec filter is active, the
// range-bound parsing, the chip texts and the grouping of category counts into
// the category tree, and the reading of a facet's kind.

import type { CategoryCount, CategoryFacet, CategoryFacetRecord, FacetKind, NameCount, SpecFilter } from "../api/types.ts";
import { T } from "../strings.ts";

export type SpecFilterMap = Readonly<Record<string, SpecFilter>>;

export const emptySpecFilter = (key: string): SpecFilter => ({ key, values: [], min: null, max: null });

/** Active: at least one value, or a lower or an upper bound. */
export function isSpecActive(f: SpecFilter | undefined): boolean {
  return !!f && (f.values.length > 0 || f.min !== null || f.max !== null);
}

/** The active entries in insertion order, leaving out `exceptKey` when given. */
export function activeSpecFilters(map: SpecFilterMap, exceptKey?: string): SpecFilter[] {
  return Object.values(map).filter((f) => isSpecActive(f) && f.key !== exceptKey);
}

/** A range input's text as a bound: blank or not a number gives null. */
export function parseBound(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/** "key: N" with values, else "key: min–max" with an absent bound as empty text. */
export function specChipText(f: SpecFilter): string {
  if (f.values.length > 0) return `${f.key}: ${f.values.length}`;
  return `${f.key}: ${f.min ?? ""}–${f.max ?? ""}`;
}

export interface CategoryGroup {
  category: string;
  total: number;
  subcategories: CategoryCount[];
}

/** A blank, empty or missing category belongs to the group "Other". */
export function groupName(category: string | null | undefined): string {
  return category && category.trim() !== "" ? category : T.other;
}

/**
 * Groups category counts: groups in order of first appearance, rows by count
 * (highest first) and groups by total (highest first); equal counts and totals
 * keep their order, since Array.prototype.sort is stable.
 */
export function groupCategories(rows: ReadonlyArray<CategoryCount>): CategoryGroup[] {
  const groups = new Map<string, CategoryGroup>();
  for (const row of rows) {
    const name = groupName(row.category);
    let g = groups.get(name);
    if (!g) groups.set(name, (g = { category: name, total: 0, subcategories: [] }));
    g.subcategories.push(row);
    g.total += row.count;
  }
  const list = [...groups.values()];
  for (const g of list) g.subcategories.sort((a, b) => b.count - a.count);
  return list.sort((a, b) => b.total - a.total);
}

/**
 * Several libraries answer one list each, joined: the same name can come once
 * per library. Merges them, adding the counts; most parts first, ties in the
 * order of first appearance.
 */
export function mergeNameCounts(rows: ReadonlyArray<NameCount>): NameCount[] {
  const merged = new Map<string, NameCount>();
  for (const r of rows) {
    const m = merged.get(r.name);
    if (m) m.count += r.count;
    else merged.set(r.name, { name: r.name, count: r.count });
  }
  return [...merged.values()].sort((a, b) => b.count - a.count);
}

/** The same for category and subcategory pairs; the order of first appearance stays. */
export function mergeCategoryCounts(rows: ReadonlyArray<CategoryCount>): CategoryCount[] {
  const merged = new Map<string, CategoryCount>();
  for (const r of rows) {
    const key = JSON.stringify([r.category, r.subcategory]);
    const m = merged.get(key);
    if (m) m.count += r.count;
    else merged.set(key, { ...r });
  }
  return [...merged.values()];
}

/** Display limits of the filter column's lists. */
export const LIMITS = { packages: 60, manufacturers: 60, categories: 80, values: 40 } as const;

const FACET_KINDS: ReadonlySet<string> = new Set<FacetKind>(["numeric", "enum"]);

/** A facet as it arrived, with its kind read into the closed set (null for one this page does not know). */
export function facetOf(record: CategoryFacetRecord): CategoryFacet {
  return { ...record, kind: FACET_KINDS.has(record.kind) ? (record.kind as FacetKind) : null };
}
