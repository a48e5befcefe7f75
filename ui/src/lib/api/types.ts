// Records the back end sends to the page and the arguments the page sends back,
// under the page's names. The answers' records (and the spec filter and
// configuration records the page sends) are the back end's own, written from
// its field tables into commandTable.ts (`CommandAnswers` says what each
// command answers); record keys are the back end's (snake_case), argument keys
// are camelCase and live in bindings.ts. The detail record is read loosely: its
// panel reads the members it needs and takes a member of another kind as absent.

import type * as answers from "./commandTable.ts";
import type { COMMAND_TABLE, CommandAnswers } from "./commandTable.ts";
import type { CommandArgs } from "./commands.ts";

type CommandRow = (typeof COMMAND_TABLE.commands)[number];

/** The closed words the command table lists for argument `K` of command `N`, as a union. */
export type WordsOf<N extends CommandRow["name"], K extends string> =
  Extract<Extract<CommandRow, { name: N }>["args"][number], { key: K }> extends { words: readonly (infer W)[] } ? W : never;

/** One search row. `lcsc` is the part number without its "C"; `unit_price` is null when not finite. */
export type Part = answers.Part;

/** One spec filter as `search_parts` and the counts receive it. */
export type SpecFilter = answers.SpecFilter;

export type CategoryCount = answers.CategoryCount;

export type NameCount = answers.NameCount;

/** How a spec key filters: a range of numbers or a list of values. */
export type FacetKind = "numeric" | "enum";

/** `get_category_facets`' record as it arrives; the filter state reads its kind into `FacetKind`. */
export type CategoryFacetRecord = answers.CategoryFacet;

export interface CategoryFacet extends Omit<CategoryFacetRecord, "kind"> {
  /** Null for a kind this page does not know: its group shows an empty value list and fetches no values. */
  kind: FacetKind | null;
}

export type ValueFacet = answers.ValueFacet;

export type InstalledDb = answers.InstalledDb;

/** config.json as the back end holds it; the page passes it back whole. */
export type AppConfig = answers.AppConfig;

/** One catalog entry; `damaged` (installed but unreadable: why) only when searches leave the library out. */
export type LibraryInfo = answers.LibraryInfo;

export type AvailableLibraries = answers.AvailableLibraries;

/** One library's status; `damaged` only for a library that cannot be read: why. */
export type LibraryStatus = answers.LibraryStatus;

export type KicadInstall = answers.KicadInstall;

export type KicadProjectInfo = answers.KicadProjectInfo;

export type ImportResult = answers.ImportResult;

export type AuthUser = answers.AuthUser;

/**
 * The parts API's record of one part as its panel reads it: any members of any
 * kind. `get_part_detail` answers the back end's record (`answers.PartDetail`),
 * which is one of these; the panel reads the members it needs and takes a member
 * of another kind as absent, so it is typed loosely on purpose.
 */
export type PartDetail = Record<string, unknown>;

/** The "download-progress" event's payload. */
export type DownloadProgress = answers.DownloadProgress;

export type SortKey = WordsOf<"search_parts", "sort">;

/** The four simple filters, as `search_parts` names them; each search-family binding sends those its command takes. */
export type FilterSelection = Partial<
  Pick<CommandArgs<"search_parts">, "manufacturer" | "category" | "subcategory" | "package">
>;

/** What `checkAppUpdate` tells the page. */
export interface UpdateInfo {
  available: boolean;
  version: string | null;
  body: string | null;
}

/** The part fields the detail and STEP bindings need (a row without a source reads as "jlc"). */
export type PartRef = Pick<Part, "lcsc"> & { [K in "source" | "source_pn"]?: Part[K] | null };

/** Where an import writes: the global KiCad libraries or one project's. */
export type ImportScope = WordsOf<"import_part", "scope">;

/** The prepared import record: four texts sent as separate keys of `import_part`. */
export type PreparedImport = Pick<
  CommandArgs<"import_part">,
  "symbolText" | "symbolName" | "footprintText" | "footprintName"
>;

/** What each command resolves with, as the back end's command rows say. */
export type CommandResults = CommandAnswers;
