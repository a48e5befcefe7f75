// One call of each binding, with what it sends to the bridge: the bindings
// test checks the values sent, the contract test checks every call against
// the command table and that every command the page calls is among them.
import type { Bindings } from "../../src/lib/api/bindings.ts";
import type { AppConfig } from "../../src/lib/api/types.ts";

export interface BindingCall {
  name: string;
  call: (b: Bindings) => Promise<unknown>;
  cmd: string;
  args: Record<string, unknown>;
}

const spec = [{ key: "R", values: ["1k"], min: null, max: null }];
const everyFilter = { manufacturer: "M", category: "C", subcategory: "S", package: "P" };
const config = { installed_libraries: [] } as unknown as AppConfig;
const part = { lcsc: 1525, source: "jlc", source_pn: "C1525" };
const prepared = { symbolText: "S", symbolName: "s", footprintText: "F", footprintName: "f" };

export const BINDING_CALLS: BindingCall[] = [
  { name: "config", call: (b) => b.getAppConfig(), cmd: "get_app_config", args: {} },
  { name: "save", call: (b) => b.saveAppConfig(config), cmd: "save_app_config", args: { config } },
  { name: "catalog", call: (b) => b.getAvailableLibraries(), cmd: "get_available_libraries", args: {} },
  { name: "download", call: (b) => b.downloadLibrary("k"), cmd: "download_library", args: { key: "k" } },
  { name: "delete", call: (b) => b.deleteLibrary("k"), cmd: "delete_library", args: { key: "k" } },
  { name: "status", call: (b) => b.getLibraryStatus("k"), cmd: "get_library_status", args: { key: "k" } },
  {
    name: "bare search",
    call: (b) => b.searchParts({ query: "ab" }),
    cmd: "search_parts",
    args: {
      query: "ab", library: null, minStock: null, limit: null, offset: null, sort: null,
      manufacturer: null, category: null, subcategory: null, package: null, specFilters: [], generation: null,
    },
  },
  {
    name: "full search",
    call: (b) =>
      b.searchParts({
        query: "ab", library: null, minStock: 0, limit: 100,
        filters: { manufacturer: "M", category: "C", subcategory: "S", package: "P" }, specFilters: spec, offset: 200,
        sort: "price_asc",
      }),
    cmd: "search_parts",
    args: {
      query: "ab", library: null, minStock: 0, limit: 100, offset: 200, sort: "price_asc",
      manufacturer: "M", category: "C", subcategory: "S", package: "P", specFilters: spec, generation: null,
    },
  },
  {
    name: "search of a generation",
    call: (b) =>
      b.searchParts({
        query: "ab", library: null, minStock: 0, limit: 100, filters: {}, specFilters: [], offset: 0, sort: "stock_desc",
        generation: 7,
      }),
    cmd: "search_parts",
    args: {
      query: "ab", library: null, minStock: 0, limit: 100, offset: 0, sort: "stock_desc",
      manufacturer: null, category: null, subcategory: null, package: null, specFilters: [], generation: 7,
    },
  },
  {
    name: "value facets of a generation",
    call: (b) =>
      b.getSpecValueFacets({ key: "R", query: "q", filters: {}, specFilters: [], library: null, generation: 7 }),
    cmd: "get_spec_value_facets",
    args: {
      library: null, key: "R", query: "q", manufacturer: null, category: null, subcategory: null, package: null,
      specFilters: [], generation: 7,
    },
  },
  {
    name: "categories (no category keys)",
    call: (b) => b.getCategories({ library: null, query: "q", filters: everyFilter, specFilters: spec }),
    cmd: "get_categories",
    args: { library: null, query: "q", manufacturer: "M", package: "P", specFilters: spec, generation: null },
  },
  {
    name: "bare categories",
    call: (b) => b.getCategories(),
    cmd: "get_categories",
    args: { library: null, query: null, manufacturer: null, package: null, specFilters: [], generation: null },
  },
  {
    name: "manufacturers (no manufacturer key)",
    call: (b) => b.getManufacturers({ library: null, query: "q", filters: everyFilter }),
    cmd: "get_manufacturers",
    args: { library: null, query: "q", category: "C", subcategory: "S", package: "P", specFilters: [], generation: null },
  },
  {
    name: "packages (no package key)",
    call: (b) => b.getPackages({ library: null, query: "q", filters: everyFilter, specFilters: spec }),
    cmd: "get_packages",
    args: { library: null, query: "q", manufacturer: "M", category: "C", subcategory: "S", specFilters: spec, generation: null },
  },
  {
    name: "category facets",
    call: (b) => b.getCategoryFacets({ category: "C" }),
    cmd: "get_category_facets",
    args: { library: null, category: "C", subcategory: null, generation: null },
  },
  {
    name: "value facets",
    call: (b) => b.getSpecValueFacets({ key: "R", query: "q", filters: { category: "C" }, specFilters: spec }),
    cmd: "get_spec_value_facets",
    args: {
      library: null, key: "R", query: "q", manufacturer: null, category: "C", subcategory: null, package: null,
      specFilters: spec, generation: null,
    },
  },
  { name: "kicad", call: (b) => b.detectKicad(), cmd: "detect_kicad", args: {} },
  {
    name: "detail",
    call: (b) => b.getPartDetail(part),
    cmd: "get_part_detail",
    args: { lcsc: 1525, source: "jlc", sourcePn: "C1525" },
  },
  {
    name: "detail of a part without source",
    call: (b) => b.getPartDetail({ lcsc: 7 }),
    cmd: "get_part_detail",
    args: { lcsc: 7, source: "jlc", sourcePn: null },
  },
  { name: "step", call: (b) => b.getPartStep({ lcsc: 7, source: "" }), cmd: "get_part_step", args: { lcsc: 7, source: "jlc" } },
  {
    name: "import, global scope keeps the folder",
    call: (b) => b.importPart("C1525", "global", "/p", prepared, true),
    cmd: "import_part",
    args: { lcscId: "C1525", scope: "global", projectDir: "/p", ...prepared, hasModel: true },
  },
  {
    name: "import without a folder",
    call: (b) => b.importPart("C1525", "global", undefined, prepared, false),
    cmd: "import_part",
    args: { lcscId: "C1525", scope: "global", projectDir: null, ...prepared, hasModel: false },
  },
  { name: "validate", call: (b) => b.validateKicadProject("/p"), cmd: "validate_kicad_project", args: { dir: "/p" } },
  { name: "recent", call: (b) => b.addRecentProject("/p"), cmd: "add_recent_project", args: { dir: "/p" } },
  { name: "log", call: (b) => b.frontendLog("error", "m"), cmd: "frontend_log", args: { level: "error", message: "m" } },
  { name: "log dir", call: (b) => b.openLogDir(), cmd: "open_log_dir", args: {} },
  { name: "bundle", call: (b) => b.getDebugBundle(), cmd: "get_debug_bundle", args: {} },
  { name: "sign in", call: (b) => b.authSignIn(), cmd: "auth_sign_in", args: {} },
  { name: "session", call: (b) => b.authSession(), cmd: "auth_session", args: {} },
  { name: "sign out", call: (b) => b.authSignOut(), cmd: "auth_sign_out", args: {} },
  {
    name: "search in one library",
    call: (b) =>
      b.searchParts({
        query: "ab", library: "k", minStock: 1, limit: 10,
        filters: { manufacturer: "M", category: "C", subcategory: "S", package: "P" }, specFilters: spec, offset: 5,
        sort: "price_asc",
      }),
    cmd: "search_parts",
    args: {
      query: "ab", library: "k", minStock: 1, limit: 10, offset: 5, sort: "price_asc",
      manufacturer: "M", category: "C", subcategory: "S", package: "P", specFilters: spec, generation: null,
    },
  },
  {
    name: "categories in one library",
    call: (b) =>
      b.getCategories({ library: "k", query: "q", filters: { manufacturer: "M", package: "P" }, specFilters: spec }),
    cmd: "get_categories",
    args: { library: "k", query: "q", manufacturer: "M", package: "P", specFilters: spec, generation: null },
  },
];
