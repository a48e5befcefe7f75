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
// The search family's bindings take the search's generation last: the back
// end stops the calls of older generations when a newer one arrives, and
// answers them with a failure the search state drops as stale. The search
// itself takes one record (`SearchPartsRequest`). The plugin calls' answers
// and the events' payloads are typed from the back end's rows
// (`PluginAnswers`, `EventPayloads` in commandTable.ts).

import type { BoundCommand, CommandArgs } from "./commands.ts";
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

/** One `search_parts` call; a member left out is sent as null (`filters` as none, `specFilters` as []). */
export interface SearchPartsRequest {
  query: string;
  library?: string | null;
  minStock?: number | null;
  limit?: number | null;
  filters?: FilterSelection;
  specFilters?: SpecFilter[];
  offset?: number | null;
  sort?: SortKey | null;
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

    searchParts: ({ filters = {}, ...r }: SearchPartsRequest) =>
      call("search_parts", {
        query: r.query,
        library: orNull(r.library),
        minStock: orNull(r.minStock),
        limit: orNull(r.limit),
        offset: orNull(r.offset),
        sort: orNull(r.sort),
        manufacturer: orNull(filters.manufacturer),
        category: orNull(filters.category),
        subcategory: orNull(filters.subcategory),
        package: orNull(filters.package),
        specFilters: r.specFilters ?? [],
        generation: orNull(r.generation),
      }),

    getCategories: (
      library?: string | null,
      query?: string | null,
      manufacturer?: string | null,
      pkg?: string | null,
      specFilters: SpecFilter[] = [],
      generation?: number | null,
    ) =>
      call("get_categories", {
        library: orNull(library),
        query: orNull(query),
        manufacturer: orNull(manufacturer),
        package: orNull(pkg),
        specFilters,
        generation: orNull(generation),
      }),

    getManufacturers: (
      library?: string | null,
      query?: string | null,
      category?: string | null,
      subcategory?: string | null,
      pkg?: string | null,
      specFilters: SpecFilter[] = [],
      generation?: number | null,
    ) =>
      call("get_manufacturers", {
        library: orNull(library),
        query: orNull(query),
        category: orNull(category),
        subcategory: orNull(subcategory),
        package: orNull(pkg),
        specFilters,
        generation: orNull(generation),
      }),

    getPackages: (
      library?: string | null,
      query?: string | null,
      filters: FilterSelection = {},
      specFilters: SpecFilter[] = [],
      generation?: number | null,
    ) =>
      call("get_packages", {
        library: orNull(library),
        query: orNull(query),
        manufacturer: orNull(filters.manufacturer),
        category: orNull(filters.category),
        subcategory: orNull(filters.subcategory),
        specFilters,
        generation: orNull(generation),
      }),

    getCategoryFacets: (
      category: string,
      subcategory?: string | null,
      library?: string | null,
      generation?: number | null,
    ) =>
      call("get_category_facets", {
        library: orNull(library),
        category,
        subcategory: orNull(subcategory),
        generation: orNull(generation),
      }),

    getSpecValueFacets: (
      key: string,
      query?: string | null,
      filters: FilterSelection = {},
      specFilters: SpecFilter[] = [],
      library?: string | null,
      generation?: number | null,
    ) =>
      call("get_spec_value_facets", {
        library: orNull(library),
        key,
        query: orNull(query),
        manufacturer: orNull(filters.manufacturer),
        category: orNull(filters.category),
        subcategory: orNull(filters.subcategory),
        package: orNull(filters.package),
        specFilters,
        generation: orNull(generation),
      }),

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
