// The texts the page shows for start-up, setup, search, filters and the 3D tab, in one place.
// The characters matter: three dots in "Loading...", the single "…" in
// "Loading more…", em dashes, "›", "‹", "×", "–" and the arrows.

import type { SortKey } from "./api/types.ts";

export const T = {
  productName: "Quillmar Parts",
  loading: "Loading...",
  tagline: "Electronic parts library manager for KiCad",
  kicadDetected: (version: string) => ` KiCad ${version} detected`,
  kicadMissing: "KiCad not detected — install KiCad first, or configure the path in settings",
  chooseLibrary: "Choose a library to get started",
  recommended: "Recommended",
  sizeMb: (mb: number) => `${Math.round(mb)} MB`,
  parts: (formatted: string) => `${formatted} parts`,
  percent: (p: number) => `${Math.round(p)}%`,
  installed: "Installed",
  downloadInstall: "Download & Install",

  searchPlaceholder: "Search parts... (e.g. STM32, 100nF, 0805)",
  sortLabel: "Sort",
  browseTitle: "Browse by category",
  browseHint: "or search above",
  typeToSearch: (n: number) => `Type to search across ${n} libraries`,
  typeToSearchHint: "Search by part number, description, or manufacturer",
  noResults: "No results",
  noResultsFor: (q: string) => `No results for "${q}"`,
  allCategoriesBack: "‹ All categories",
  crumb: (c: string, s: string | null) => `${c} › ${s ?? "All"}`,
  resultCount: (n: number, more: boolean) => `${n}${more ? "+" : ""} results`,
  loadingMore: "Loading more…",
  inStock: " in stock",
  cad: "CAD",
  cadTooltip: "CAD available",
  settings: "Settings",

  filtersEmpty: "Pick a category or search to filter",
  clearAll: "Clear all",
  chip: (text: string) => `${text} ×`,
  groupPackage: "Package / Size",
  groupManufacturer: "Manufacturer",
  groupCategory: "Category",
  categorySuffix: (c: string) => `· ${c}`,
  facetTitle: (key: string, unit: string | null) => (unit ? `${key} (${unit})` : key),
  min: "min",
  max: "max",
  other: "Other",
  allOf: "All ",
  expanded: "▾",
  collapsed: "▸",

  noModel: "No 3D model available",
  modelFailed: "Could not render 3D model",
} as const;

/** The sort control's entries, in their order. */
export const SORT_OPTIONS: ReadonlyArray<{ key: SortKey; label: string }> = [
  { key: "stock_desc", label: "Stock ↓" },
  { key: "stock_asc", label: "Stock ↑" },
  { key: "price_asc", label: "Price ↑" },
  { key: "price_desc", label: "Price ↓" },
  { key: "lcsc_asc", label: "Part # (LCSC)" },
  { key: "mpn_asc", label: "MPN A–Z" },
];

/** Prefixes of the messages sent to the back-end log. */
export const LOG = {
  uncaught: "uncaught error: ",
  unhandled: "unhandled promise rejection: ",
  authRestoreFailed: "auth session restore failed",
} as const;
