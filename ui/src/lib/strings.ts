// The texts the page shows for start-up, setup, search, filters, the part
// detail panel, its 3D tab and the import section, in one place.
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
  preparingSearch: (p: number) => `Preparing search ${Math.round(p)}%`,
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
  signIn: "Sign in",
  signingIn: "Signing in…",
  signInTooltip: "Sign in with Google",
  signedInAs: (email: string) => `Signed in as ${email} — click to sign out`,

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

/** The part detail panel's texts. */
export const D = {
  selectPart: "Select a part to see details",
  tabDetails: "Details",
  tabSymbol: "Symbol",
  tabFootprint: "Footprint",
  tabModel: "3D",
  noSymbol: "No symbol data available",
  noFootprint: "No footprint data available",
  noCachedCad: "No cached CAD — fetched live on import",
  manufacturer: "Manufacturer",
  digikeyPartNumber: "Digi-Key Part #",
  jlcPartNumber: "JLC / LCSC Part #",
  description: "Description",
  package: "Package",
  category: "Category",
  categoryPath: (category: string, subcategory: string) => `${category} › ${subcategory}`,
  stock: "Stock",
  price: "Price",
  priceTier: (qty: number, price: number) => `${qty}+: $${price.toFixed(4)}`,
  unitPrice: (price: number) => `$${price.toFixed(4)}`,
  attributes: "Attributes",
  viewDatasheet: "View Datasheet",
  viewOnDigikey: "View on Digi-Key",
  jlcOnly: "KiCad import is available for JLCPCB parts. View on Digi-Key to order.",
} as const;

/** The import section's texts. */
export const I = {
  globalScope: "Global Library",
  projectScope: "Project",
  change: "Change",
  selectProject: "Select KiCad Project Folder...",
  recent: "Recent",
  importing: "Importing...",
  addToProject: "Add to Project",
  addToGlobal: "Add to Global Library",
  notAProject: (dir: string) => `Not a KiCad project — no .kicad_pro file found in ${dir}`,
  jlcPartsOnly: "Import is available for JLCPCB parts only.",
  selectProjectFirst: "Select a KiCad project directory first",
  detailLoading: "Part details are still loading — try again in a moment.",
} as const;

/** The settings panel's texts. */
export const S = {
  title: "Library Settings",
  close: "×",
  kicadFound: (version: string) => ` KiCad ${version} `,
  kicadPath: (path: string) => `— ${path}`,
  kicadMissing: "KiCad not detected",
  updates: "Updates",
  sourcing: "Symbol Sourcing Fields",
  sourcingHint:
    "Hidden fields written into imported symbols so parts stay sourceable from the" +
    " " +
    "BOM. Datasheet, Description, Manufacturer, and MPN are always included.",
  diagnostics: "Diagnostics",
  openLogFolder: "Open Log Folder",
  copyDebugBundle: "Copy Debug Bundle",
  copied: "Copied ✓",
  diagnosticsHint: "Copies app version, KiCad status, recent logs, and any crash traces to share when reporting a problem.",
  installedLibraries: "Installed Libraries",
  noLibraries: "No libraries installed",
  availableLibraries: "Available Libraries",
  measuredSize: (mb: number) => `${mb.toFixed(1)} MB`,
  catalogSize: (mb: number) => `~${mb.toFixed(0)} MB`,
  updated: (date: string) => `Updated: ${date}`,
  unknownDate: "Unknown",
  update: "Update",
  delete: "Delete",
  deleting: "Deleting...",
  download: "Download",
  requiresAppUpdate: "Requires app update",
  requiresAppUpdateTooltip: "This library's schema needs a newer app build",
  damaged: (reason: string) => `Damaged: ${reason}`,
  reinstall: "Reinstall",
  leftOut: (names: string) => `Left out of searches, cannot be read: ${names}. Delete or reinstall it in Settings.`,
} as const;

/** The settings panel's switches: heading group, label, description and configuration key. */
export const SWITCHES = [
  {
    group: "updates",
    label: "Automatic app updates",
    description: "Install new app versions on launch instead of prompting",
    key: "auto_update_app",
    absent: false,
  },
  {
    group: "updates",
    label: "Automatic database updates",
    description: "Download newer parts databases in the background on launch",
    key: "auto_update_db",
    absent: false,
  },
  {
    group: "sourcing",
    label: "Mouser link",
    description: "\"Distributor Link 1\" — Mouser product page, when cross-referenced",
    key: "import_link_mouser",
    absent: true,
  },
  {
    group: "sourcing",
    label: "Digi-Key link",
    description: "\"Distributor Link 2\" — Digi-Key product page, when cross-referenced",
    key: "import_link_digikey",
    absent: true,
  },
  {
    group: "sourcing",
    label: "LCSC part number",
    description: "\"LCSC Part Number\" (Cxxxxxx) — required for JLCPCB assembly",
    key: "import_field_lcsc",
    absent: true,
  },
] as const;

/** The update banners' and the required-update dialog's texts. */
export const U = {
  appDownloading: (version: string) => `Downloading update v${version}...`,
  appFailed: (error: string) => `Update failed: ${error}. Check your connection and retry.`,
  appAvailable: (version: string) => `v${version} available`,
  updateAndRestart: "Update & restart",
  retry: "Retry",
  requiredLabel: "Required app update",
  requiredDownloading: (percent: number) => `Downloading required update... ${percent.toFixed(0)}%`,
  requiredFailed: (error: string) =>
    `Update failed: ${error}. Check your internet connection, then retry — updating is required to continue.`,
  requiredAvailable: (minVersion: string | null) =>
    `A required app update is available${minVersion ? ` (v${minVersion} or newer needed)` : ""}. Update to continue.`,
  dbUpdating: (percent: number) => `Updating parts database... ${percent.toFixed(0)}%`,
  dbPreparing: (percent: number) => `Preparing the parts database's search... ${percent.toFixed(0)}%`,
  dbAvailable: (sizeMb: number) => `Parts database update available (${sizeMb.toFixed(0)} MB)`,
  updateNow: "Update now",
  noUpdateAnyMore: "no update is available any more",
} as const;

/** The sort control's label of each sort key (the keys and their order are the command's words). */
export const SORT_LABELS: Readonly<Record<SortKey, string>> = {
  stock_desc: "Stock ↓",
  stock_asc: "Stock ↑",
  price_asc: "Price ↑",
  price_desc: "Price ↓",
  lcsc_asc: "Part # (LCSC)",
  mpn_asc: "MPN A–Z",
};

/** Prefixes of the messages sent to the back-end log. */
export const LOG = {
  uncaught: "uncaught error: ",
  unhandled: "unhandled promise rejection: ",
  authRestoreFailed: "auth session restore failed",
  signInFailed: "sign-in failed",
  signOutFailed: "sign-out failed",
  readerPrepareFailed: "STEP reader preparation failed",
  viewerPrepareFailed: "3D viewer preparation failed",
  previewPrepareFailed: "footprint preview preparation failed",
} as const;
