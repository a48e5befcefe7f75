// The page's only door to the back end: one thin binding per command the page
// calls (each resolving with its answer type in `CommandResults`, written from
// the back end's answer records), the "download-progress" subscription, the plugin calls
// (folder dialog, updater, restart, link opening) and the two update helpers.
// Each binding's command name and argument keys and kinds are checked against
// the command table by the type checker (commands.ts).
//
// Every binding goes through the host's bridge script (`window.__quillmar`),
// never through the web view's message handler directly. Optional argument
// keys are always sent, as null when not given, and `specFilters` as [] when
// not given: the back end's argument reader treats a missing required key as an
// error, and sending every key keeps one shape per command. Bindings add no
// retry, cache or time-out; a rejection is the command's message string.
//
// The search family's bindings each take one record: what narrows the search
// (`SearchScope`: library, query, the filter panel's selection as one value,
// its spec filters) and the search's generation, plus what the command adds
// (paging and sort, a spec key). `SEARCH_SCOPE_ARGS` is the one place the
// record becomes the command's argument names; each command gets those its
// row has, so a count leaves out its own dimension by its row. With the
// generation the back end stops the calls of older searches when a newer one
// arrives, and answers them with a failure the search state drops as stale.
// The plugin calls' answers and the events' payloads are typed from the back
// end's rows (`PluginAnswers`, `EventPayloads` in commandTable.ts).

import { argKeysOf, type BoundCommand, type CommandArgs, type CommandName } from "./commands.ts";
import type { EventPayloads, PluginAnswers } from "./commandTable.ts";
import type {
  AppConfig,
  CommandResults,
  DownloadProgress,
  FilterSelection,
  ImportScope,
  PartRef,
  PreparedImport,
  SortKey,
  SpecFilter,
  UpdateInfo,
} from "./types.ts";
import { wireSource } from "./partKey.ts";
import { U } from "../strings.ts";

/** What the host's bridge script defines on `window.__quillmar`. */
export interface HostBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  plugin(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __quillmar?: HostBridge;
  }
}

/** Title of the project-folder dialog. */
export const PROJECT_DIALOG_TITLE = "Select KiCad Project Directory";

/** Event the host sends while the app update downloads (Started, Progress, Finished). */
export const UPDATE_PROGRESS_EVENT = "update-progress" satisfies keyof EventPayloads;

/**
 * What every search-family call narrows by, and the search's generation. A
 * member left out is sent as null (`filters` as none, `specFilters` as []);
 * the library null means every installed one.
 */
export interface SearchScope {
  library?: string | null;
  query?: string | null;
  filters?: FilterSelection;
  specFilters?: SpecFilter[];
  generation?: number | null;
}

/** One `search_parts` call: a page of the scope's rows. */
export interface SearchPartsRequest extends SearchScope {
  query: string;
  minStock?: number | null;
  limit?: number | null;
  offset?: number | null;
  sort?: SortKey | null;
}

/** One `get_spec_value_facets` call: the values of spec `key` within the scope. */
export interface ValueFacetsRequest extends SearchScope {
  key: string;
}

/** One `get_category_facets` call: the spec keys of a category (and subcategory). */
export interface CategoryFacetsRequest {
  category: string;
  subcategory?: string | null;
  library?: string | null;
  generation?: number | null;
}

/** The bridge of this window; a page opened outside the application gets a bridge that always rejects. */
export function hostBridge(): HostBridge {
  const host = typeof window !== "undefined" ? window.__quillmar : undefined;
  if (host) return host;
  const missing = () => Promise.reject("the application's bridge is not available");
  return { invoke: missing, plugin: missing, listen: () => () => {} };
}

const orNull = <T>(v: T | null | undefined): T | null => (v === undefined ? null : v);

/** Each scope argument a search-family command may have, read from its record. */
const SEARCH_SCOPE_ARGS = {
  library: (r) => orNull(r.library),
  query: (r) => orNull(r.query),
  manufacturer: (r) => orNull(r.filters?.manufacturer),
  category: (r) => orNull(r.filters?.category),
  subcategory: (r) => orNull(r.filters?.subcategory),
  package: (r) => orNull(r.filters?.package),
  specFilters: (r) => r.specFilters ?? [],
  generation: (r) => orNull(r.generation),
} satisfies { [K in keyof FilterSelection | Exclude<keyof SearchScope, "filters">]: (r: SearchScope) => unknown };

type ScopeKey = keyof typeof SEARCH_SCOPE_ARGS;
type ScopeArgs<N extends CommandName> = Pick<CommandArgs<N>, Extract<keyof CommandArgs<N>, ScopeKey>>;

const isScopeKey = (key: string): key is ScopeKey => Object.hasOwn(SEARCH_SCOPE_ARGS, key);

/** The scope's arguments of command `cmd`: those of its row's keys that are scope arguments. */
function scopeArgs<N extends CommandName>(cmd: N, r: SearchScope): ScopeArgs<N> {
  const args: Record<string, unknown> = {};
  for (const key of argKeysOf(cmd)) if (isScopeKey(key)) args[key] = SEARCH_SCOPE_ARGS[key](r);
  return args as ScopeArgs<N>;
}

export type Bindings = ReturnType<typeof makeBindings>;

/** Builds the bindings over one host bridge (the real one, or a fake in tests). */
export function makeBindings(host: HostBridge) {
  const call = <N extends BoundCommand>(cmd: N, args: CommandArgs<N>): Promise<CommandResults[N]> =>
    host.invoke(cmd, args) as Promise<CommandResults[N]>;
  const plugin = <N extends keyof PluginAnswers>(name: N, args: Record<string, unknown>): Promise<PluginAnswers[N]> =>
    host.plugin(name, args) as Promise<PluginAnswers[N]>;
  const listen = <N extends keyof EventPayloads>(event: N, handler: (payload: EventPayloads[N]) => void) =>
    host.listen(event, (payload) => handler(payload as EventPayloads[N]));

  return {
    getAppConfig: () => call("get_app_config", {}),
    saveAppConfig: (config: AppConfig) => call("save_app_config", { config }),
    getAvailableLibraries: () => call("get_available_libraries", {}),
    downloadLibrary: (key: string) => call("download_library", { key }),
    deleteLibrary: (key: string) => call("delete_library", { key }),
    getLibraryStatus: (key: string) => call("get_library_status", { key }),

    searchParts: (r: SearchPartsRequest) =>
      call("search_parts", {
        ...scopeArgs("search_parts", r),
        minStock: orNull(r.minStock),
        limit: orNull(r.limit),
        offset: orNull(r.offset),
        sort: orNull(r.sort),
      }),

    getCategories: (r: SearchScope = {}) => call("get_categories", scopeArgs("get_categories", r)),
    getManufacturers: (r: SearchScope = {}) => call("get_manufacturers", scopeArgs("get_manufacturers", r)),
    getPackages: (r: SearchScope = {}) => call("get_packages", scopeArgs("get_packages", r)),

    getCategoryFacets: (r: CategoryFacetsRequest) =>
      call("get_category_facets", {
        library: orNull(r.library),
        category: r.category,
        subcategory: orNull(r.subcategory),
        generation: orNull(r.generation),
      }),

    getSpecValueFacets: (r: ValueFacetsRequest) =>
      call("get_spec_value_facets", { ...scopeArgs("get_spec_value_facets", r), key: r.key }),

    detectKicad: () => call("detect_kicad", {}),

    getPartDetail: (part: PartRef) =>
      call("get_part_detail", {
        lcsc: part.lcsc,
        source: wireSource(part),
        sourcePn: part.source_pn ?? null,
      }),

    getPartStep: (part: PartRef) =>
      call("get_part_step", { lcsc: part.lcsc, source: wireSource(part) }),

    importPart: (
      lcscId: string,
      scope: ImportScope,
      projectDir: string | null | undefined,
      prepared: PreparedImport,
      hasModel: boolean,
    ) =>
      call("import_part", {
        lcscId,
        scope,
        projectDir: orNull(projectDir),
        symbolText: prepared.symbolText,
        symbolName: prepared.symbolName,
        footprintText: prepared.footprintText,
        footprintName: prepared.footprintName,
        hasModel,
      }),

    validateKicadProject: (dir: string) => call("validate_kicad_project", { dir }),
    addRecentProject: (dir: string) => call("add_recent_project", { dir }),
    frontendLog: (level: string, message: string) => call("frontend_log", { level, message }),
    openLogDir: () => call("open_log_dir", {}),
    getDebugBundle: () => call("get_debug_bundle", {}),
    authSignIn: () => call("auth_sign_in", {}),
    authSession: () => call("auth_session", {}),
    authSignOut: () => call("auth_sign_out", {}),

    /** Subscribes to "download-progress"; resolves to the function that unsubscribes. */
    onDownloadProgress: (handler: (p: DownloadProgress) => void): Promise<() => void> => {
      try {
        const unlisten = listen("download-progress", handler);
        return Promise.resolve(unlisten);
      } catch (e) {
        return Promise.reject(e);
      }
    },

    /** The folder picker; resolves to the path, or null when cancelled (anything but a text counts as cancelled). */
    openProjectFolderDialog: async (): Promise<string | null> => {
      const chosen = await plugin("dialog.open", {
        directory: true,
        multiple: false,
        title: PROJECT_DIALOG_TITLE,
      });
      return typeof chosen === "string" ? chosen : null;
    },

    openUrl: (url: string) => plugin("opener.openUrl", { url }),
    relaunch: () => plugin("process.relaunch", {}),

    /** Asks the updater for a newer version; every failure reads as "nothing offered". */
    checkAppUpdate: async (): Promise<UpdateInfo> => {
      try {
        const handle = await plugin("updater.check", {});
        // Read loosely all the same: anything but a handle with a version offers nothing.
        if (handle && typeof handle === "object" && typeof handle.version === "string") {
          return { available: true, version: handle.version, body: handle.body ?? null };
        }
      } catch {
        // No network, a server error, a refused call: the same as no update.
      }
      return { available: false, version: null, body: null };
    },

    /**
     * Checks again, downloads and installs with progress, then restarts.
     * `onProgress(0, length)` on start (length undefined when unknown), then
     * `onProgress(bytesSoFar)` per chunk. Rejects with "no update is available
     * any more" when the second check finds nothing, so a caller waiting on it
     * never stays "running"; otherwise rejects with the plugin's message. The
     * caller guards re-entry.
     */
    installAppUpdate: async (onProgress?: (received: number, total?: number) => void): Promise<void> => {
      const handle = await plugin("updater.check", {});
      if (!handle) throw U.noUpdateAnyMore;
      let received = 0;
      const unlisten = listen(UPDATE_PROGRESS_EVENT, (msg) => {
        if (msg?.event === "Started") {
          onProgress?.(0, msg.data?.contentLength ?? undefined);
        } else if (msg?.event === "Progress") {
          received += msg.data?.chunkLength ?? 0;
          onProgress?.(received);
        }
      });
      try {
        await plugin("updater.install", {});
      } finally {
        unlisten();
      }
      await plugin("process.relaunch", {});
    },
  };
}
