// The page's application-level state: which view shows, the configuration,
// the detected KiCad, the library catalog, the error text, the running
// library install with its percent, the signed-in user and the update offers;
// plus the start-up sequence and the install from a setup card.
//
// One instance is made by `App` and passed down; the search state hangs off it.

import type { Bindings } from "../api/bindings.ts";
import type { AppConfig, AuthUser, KicadInstall, LibraryInfo, UpdateInfo } from "../api/types.ts";
import { LOG } from "../strings.ts";
import { SearchState } from "../search/searchState.svelte.ts";
import { SignInControl } from "../account/signIn.svelte.ts";
import { installErrorHooks } from "./errorHooks.ts";

export type View = "loading" | "setup" | "main";

/** The recommended library, shown first with its badge. */
export const RECOMMENDED_KEY = "qm-catalog";

export const FOCUS_DELAY_MS = 100;

/** The catalog with the recommended entry first; the others keep their order. */
export function setupOrder(libs: ReadonlyArray<LibraryInfo>): LibraryInfo[] {
  const rank = (l: LibraryInfo) => (l.key === RECOMMENDED_KEY ? 0 : 1);
  return [...libs].sort((a, b) => rank(a) - rank(b));
}

/** Percent of a progress event, or null when the total is unknown (0). */
export function progressPercent(downloaded: number, total: number): number | null {
  return total > 0 ? (downloaded / total) * 100 : null;
}

export const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** Hooks filled by the panels that own the update flows; the defaults only record the offers. */
export interface PageHooks {
  /** Runs the app update at once (automatic updates); its failure is that flow's own. */
  runAppUpdate?: (page: PageState) => void;
  /** After start-up: look for an installed library with an update. */
  checkLibraryUpdates?: (page: PageState) => Promise<void>;
}

export class PageState {
  view = $state<View>("loading");
  config = $state.raw<AppConfig | null>(null);
  kicad = $state.raw<KicadInstall | null>(null);
  libraries = $state.raw<LibraryInfo[]>([]);
  updateRequired = $state(false);
  minClientVersion = $state<string | null>(null);
  recentProjects = $state.raw<string[]>([]);
  errorText = $state("");
  installingKey = $state<string | null>(null);
  downloadPercent = $state(0);
  user = $state.raw<AuthUser | null>(null);
  appUpdateOffer = $state.raw<UpdateInfo | null>(null);
  libraryUpdateOffer = $state.raw<LibraryInfo | null>(null);

  readonly api: Bindings;
  readonly search: SearchState;
  readonly signIn: SignInControl = new SignInControl(this);
  #hooks: PageHooks;
  #unlisten: (() => void) | null = null;
  #destroyed = false;
  #searchInput: HTMLInputElement | null = null;
  #focusTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(api: Bindings, hooks: PageHooks = {}) {
    this.api = api;
    this.#hooks = hooks;
    this.search = new SearchState(api, { onError: (t) => (this.errorText = t) });
  }

  get installedCount(): number {
    return this.config?.installed_libraries?.length ?? 0;
  }

  /** The search field registers itself so the page can give it the focus. */
  setSearchInput(el: HTMLInputElement | null): void {
    this.#searchInput = el;
  }

  focusSearchSoon(): void {
    if (this.#focusTimer !== null) clearTimeout(this.#focusTimer);
    this.#focusTimer = setTimeout(() => {
      this.#focusTimer = null;
      this.#searchInput?.focus();
    }, FOCUS_DELAY_MS);
  }

  async reloadLibraries(): Promise<void> {
    const a = await this.api.getAvailableLibraries();
    this.libraries = a.libraries;
    this.updateRequired = a.update_required;
    this.minClientVersion = a.min_client_version;
  }

  /** Mount: error hooks, session restore (not awaited), then the start-up task (not awaited). */
  mount(): Promise<void> {
    installErrorHooks((level, message) => this.api.frontendLog(level, message));
    this.api.authSession().then(
      (u) => (this.user = u),
      (e) => console.error(LOG.authRestoreFailed, e),
    );
    return this.#startUp();
  }

  destroy(): void {
    this.#destroyed = true;
    this.#unlisten?.();
    this.#unlisten = null;
    this.search.cancelDebounce();
    if (this.#focusTimer !== null) clearTimeout(this.#focusTimer);
  }

  async #startUp(): Promise<void> {
    try {
      const config = await this.api.getAppConfig();
      this.config = config;
      this.kicad = await this.api.detectKicad();
      const installed = config.installed_libraries ?? [];
      try {
        await this.reloadLibraries();
      } catch (e) {
        // Without the catalog server the installed libraries still search:
        // go on to the main view and say why the catalog is missing.
        if (installed.length === 0) throw e;
        this.errorText = errorText(e);
      }
      this.recentProjects = config.recent_projects ?? [];
      if (installed.length === 0) {
        this.view = "setup";
      } else {
        this.#enterMain();
      }
      const unlisten = await this.api.onDownloadProgress((p) => {
        const pct = progressPercent(p.downloaded, p.total);
        if (pct !== null) this.downloadPercent = pct;
      });
      if (this.#destroyed) unlisten();
      else this.#unlisten = unlisten;
      void this.api.checkAppUpdate().then((info) => {
        if (!info.available) return;
        if (this.config?.auto_update_app && this.#hooks.runAppUpdate) this.#hooks.runAppUpdate(this);
        else this.appUpdateOffer = info;
      });
      await (this.#hooks.checkLibraryUpdates ?? defaultLibraryUpdateCheck)(this);
    } catch (e) {
      this.errorText = errorText(e);
      this.view = "setup";
    }
  }

  #enterMain(): void {
    this.view = "main";
    void this.search.filters.loadCategoryTree();
    this.focusSearchSoon();
  }

  /** Install from a setup card. */
  async install(key: string): Promise<void> {
    if (this.installingKey !== null) return;
    this.installingKey = key;
    this.downloadPercent = 0;
    this.errorText = "";
    try {
      await this.api.downloadLibrary(key);
      let config = await this.api.getAppConfig();
      this.config = config;
      await this.reloadLibraries();
      const kicad = this.kicad;
      if (kicad && config) {
        config = { ...config, kicad_path: kicad.path, kicad_version: kicad.version };
        await this.api.saveAppConfig(config);
        this.config = config;
      }
      this.#enterMain();
    } catch (e) {
      this.errorText = errorText(e);
    } finally {
      this.installingKey = null;
    }
  }
}

/** Offers the first installed library (in catalog order) that has an update. */
async function defaultLibraryUpdateCheck(page: PageState): Promise<void> {
  page.libraryUpdateOffer = page.libraries.find((l) => l.installed && l.update_available) ?? null;
}
