// Records the back end sends to the page and the arguments the page sends back.
// Record keys are the back end's own (snake_case); argument keys are camelCase
// and live in bindings.ts. The detail and import records are typed loosely here:
// their panels own their shape.

import type { COMMAND_TABLE } from "./commandTable.ts";

type CommandRow = (typeof COMMAND_TABLE.commands)[number];

/** The closed words the command table lists for argument `K` of command `N`, as a union. */
export type WordsOf<N extends CommandRow["name"], K extends string> =
  Extract<Extract<CommandRow, { name: N }>["args"][number], { key: K }> extends { words: readonly (infer W)[] } ? W : never;

/** One search row. `lcsc` is the part number without its "C". */
export interface Part {
  lcsc: number;
  category: string;
  subcategory: string;
  mfr: string;
  package: string;
  joints: number;
  manufacturer: string;
  description: string;
  datasheet: string;
  stock: number;
  unit_price: number | null;
  basic: boolean;
  preferred: boolean;
  has_cad: boolean;
  has_model: boolean;
  source: string;
  source_pn: string;
}

/** One spec filter as `search_parts` and the counts receive it. */
export interface SpecFilter {
  key: string;
  values: string[];
  min: number | null;
  max: number | null;
}

export interface CategoryCount {
  category: string;
  subcategory: string;
  count: number;
}

export interface NameCount {
  name: string;
  count: number;
}

/** How a spec key filters: a range of numbers or a list of values. */
export type FacetKind = "numeric" | "enum";

/** `get_category_facets`' record as it arrives; the filter state reads its kind into `FacetKind`. */
export interface CategoryFacetRecord {
  key: string;
  kind: string;
  unit: string | null;
  part_count: number;
}

export interface CategoryFacet extends Omit<CategoryFacetRecord, "kind"> {
  /** Null for a kind this page does not know: its group shows an empty value list and fetches no values. */
  kind: FacetKind | null;
}

export interface ValueFacet {
  value: string;
  count: number;
}

export interface InstalledDb {
  version: string | null;
  updated_at: string | null;
  schema_version: string | null;
  min_client_version: string | null;
}

/** config.json as the back end holds it; the page passes it back whole. */
export interface AppConfig {
  kicad_path: string | null;
  kicad_version: string | null;
  installed_libraries: string[];
  recent_projects: string[];
  auto_update_app: boolean;
  auto_update_db: boolean;
  library_versions: Record<string, string>;
  installed_db: Record<string, InstalledDb>;
  import_link_mouser: boolean;
  import_link_digikey: boolean;
  import_field_lcsc: boolean;
}

export interface LibraryInfo {
  key: string;
  name: string;
  description: string;
  size_mb: number;
  parts_total: number | null;
  installed: boolean;
  updated_at: string;
  version: string | null;
  update_available: boolean;
  compatible: boolean;
  /** Installed but unreadable: why. Searches leave the library out. */
  damaged?: string;
}

export interface AvailableLibraries {
  libraries: LibraryInfo[];
  update_required: boolean;
  min_client_version: string | null;
}

export interface LibraryStatus {
  key: string;
  installed: boolean;
  size_mb: number;
  path: string;
  /** Only for a library that cannot be read: why. */
  damaged?: string;
}

export interface KicadInstall {
  path: string;
  version: string;
  config_dir: string;
  lib_dir: string;
}

export interface KicadProjectInfo {
  valid: boolean;
  project_name: string | null;
  has_sym_table: boolean;
  has_fp_table: boolean;
}

export interface ImportResult {
  success: boolean;
  message: string;
  [key: string]: unknown;
}

export interface AuthUser {
  id: string;
  email: string;
  name: string;
  image: string | null;
}

/** The parts API's record of one part; its panel reads the members it needs. */
export type PartDetail = Record<string, unknown>;

export interface DownloadProgress {
  key: string;
  phase: string;
  downloaded: number;
  total: number;
}

export type SortKey = WordsOf<"search_parts", "sort">;

/** The four simple filters; each search-family binding sends the members its command takes. */
export interface FilterSelection {
  manufacturer?: string | null;
  category?: string | null;
  subcategory?: string | null;
  package?: string | null;
}

/** What `checkAppUpdate` tells the page. */
export interface UpdateInfo {
  available: boolean;
  version: string | null;
  body: string | null;
}

/** The part fields the detail and STEP bindings need. */
export interface PartRef {
  lcsc: number;
  source?: string | null;
  source_pn?: string | null;
}

/** Where an import writes: the global KiCad libraries or one project's. */
export type ImportScope = WordsOf<"import_part", "scope">;

/** The prepared import record: four texts sent as separate keys. */
export interface PreparedImport {
  symbolText: string;
  symbolName: string;
  footprintText: string;
  footprintName: string;
}

/** What each command the page calls resolves with (commands.ts checks the names against the command table). */
export interface CommandResults {
  get_app_config: AppConfig;
  save_app_config: null;
  add_recent_project: null;
  frontend_log: null;
  open_log_dir: null;
  get_debug_bundle: string;
  search_parts: Part[];
  get_categories: CategoryCount[];
  get_packages: NameCount[];
  get_manufacturers: NameCount[];
  get_category_facets: CategoryFacetRecord[];
  get_spec_value_facets: ValueFacet[];
  get_library_status: LibraryStatus;
  get_available_libraries: AvailableLibraries;
  download_library: null;
  delete_library: null;
  detect_kicad: KicadInstall | null;
  validate_kicad_project: KicadProjectInfo;
  import_part: ImportResult;
  get_part_detail: PartDetail;
  get_part_step: string | null;
  auth_sign_in: AuthUser;
  auth_session: AuthUser | null;
  auth_sign_out: null;
}
