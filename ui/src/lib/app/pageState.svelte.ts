// The page's application-level state: which view shows, the configuration,
// the detected KiCad, the library catalog, the error text, the running
// library install with its percent and the signed-in user; plus the start-up
// sequence and the install from a setup card.
//
// One instance is made by `App` and passed down; the search state, the part
// detail panel with its import section, the update flows and the settings
// panel's state hang off it. No child writes these fields: the update flows,
// the settings panel, the import section and the sign-in control each reach
// the page through their own host interface, whose methods below change them.

import type { Bindings } from "../api/bindings.ts";
import type { AppConfig, AuthUser, KicadInstall, LibraryInfo, UpdateInfo } from "../api/types.ts";
import { LOG, S } from "../strings.ts";
import { SearchState } from "../search/searchState.svelte.ts";
import { DetailState } from "../detail/detailState.svelte.ts";
import { ImportState } from "../import/importState.svelte.ts";
import { SettingsState, type ClipboardWrite } from "../settings/settingsState.svelte.ts";
import { UpdateFlows } from "../updates/updateFlows.svelte.ts";
import { SignInControl } from "../account/signIn.svelte.ts";
import { messageOf } from "../messageOf.ts";
import { whenIdleAfterFrame, whenQuiet } from "../idlePreparation.ts";
import { pagePreparation } from "../model3d/readerPreparation.ts";
import { PREVIEW_PREPARE_TIMEOUT_MS, preparePreviewRound, previewPreparation } from "../detail/previewPreparation.ts";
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

export class PageState {
  view = $state<View>("loading");
  config = $state.raw<AppConfig | null>(null);
  kicad = $state.raw<KicadInstall | null>(null);
  libraries = $state.raw<LibraryInfo[]>([]);
  updateRequired = $state(false);
  minClientVersion = $state<string | null>(null);
  errorText = $state("");
  installingKey = $state<string | null>(null);
  downloadPercent = $state(0);
  /** The running install's phase as its last progress event named it ("downloading", then "preparing"). */
  downloadPhase = $state("downloading");
  user = $state.raw<AuthUser | null>(null);

  readonly api: Bindings;
  readonly search: SearchState;
  readonly detail: DetailState;
  readonly importer: ImportState;
  readonly updates: UpdateFlows;
  readonly settings: SettingsState;
  readonly signIn: SignInControl = new SignInControl(this);
  #unlisten: (() => void) | null = null;
  #destroyed = false;
  #searchInput: HTMLInputElement | null = null;
  #focusTimer: ReturnType<typeof setTimeout> | null = null;
  #prepare: () => void;

  /** `clipboard` replaces the web view's clipboard write (tests). */
  constructor(api: Bindings, options: { clipboard?: ClipboardWrite } = {}) {
    this.api = api;
    this.importer = new ImportState(api, this);
    this.detail = new DetailState(api, () => this.importer.clearMessage());
    // The preview element is prepared at idle once start-up has shown its
    // view (the main view, or the setup view of a first run), so that a
    // Footprint tab opened on the first results finds it prepared; a round
    // never starts, nor reads its picture back, while a search waits for its
    // rows, and goes on only after a frame (the rows on screen). The 3D
    // tab's STEP reader is prepared in its worker once the first rows are
    // shown, beside the preview element's preparation; the 3D viewer once
    // both have ended (model3d/readerPreparation.ts).
    const { firstRows, previewEnded } = pagePreparation();
    const searching = () => this.search.pending;
    const round = () => preparePreviewRound(document, PREVIEW_PREPARE_TIMEOUT_MS, searching);
    this.#prepare = previewPreparation(round, whenQuiet(searching, whenIdleAfterFrame), previewEnded);
    this.search = new SearchState(api, {
      onError: (t) => this.showError(t),
      onSelect: (part) => void this.detail.selectPart(part),
      onRows: firstRows,
    });
    this.updates = new UpdateFlows(this);
    this.settings = new SettingsState(this, options.clipboard);
  }

  /** The app update the banner offers. */
  get appUpdateOffer(): UpdateInfo | null {
    return this.updates.appUpdateOffer;
  }

  /** The library update the database banner offers. */
  get libraryUpdateOffer(): LibraryInfo | null {
    return this.updates.libraryUpdateOffer;
  }

  /** The recent project folders, newest first, as the configuration holds them. */
  get recentProjects(): string[] {
    return this.config?.recent_projects ?? [];
  }

  get installedCount(): number {
    return this.config?.installed_libraries?.length ?? 0;
  }

  /** The installed libraries the back end cannot read, which searches leave out; empty when none. */
  get leftOutNotice(): string {
    const names = this.libraries.filter((l) => l.installed && l.damaged).map((l) => l.name);
    return names.length ? S.leftOut(names.join(", ")) : "";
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

  /** Downloads one library with the progress and error text reset, then reads the configuration and the lists again. */
  async downloadAndReload(key: string): Promise<void> {
    this.downloadPercent = 0;
    this.downloadPhase = "downloading";
    this.errorText = "";
    await this.api.downloadLibrary(key);
    this.librariesChanged();
    this.config = await this.api.getAppConfig();
    await this.reloadLibraries();
  }

  /**
   * A library was installed, updated or removed: the shown search and the
   * category tree are read again, so no rows or counts of what is gone stay.
   */
  librariesChanged(): void {
    this.search.refresh();
    void this.search.filters.reloadCategoryTree();
  }

  showError(text: string): void {
    this.errorText = text;
  }

  adoptConfig(config: AppConfig): void {
    this.config = config;
  }

  userChanged(user: AuthUser | null): void {
    this.user = user;
  }

  /** A library was downloaded outside the banner: the banner's offer follows the fresh catalog. */
  libraryDownloaded(): void {
    this.updates.offerFirstUpdatable();
  }

  /**
   * Runs `task` as the running install of `key`, so its card shows the
   * percent and the other download buttons wait; a failure's text goes to the
   * error line.
   */
  async whileInstalling(key: string, task: () => Promise<void>): Promise<void> {
    this.installingKey = key;
    try {
      await task();
    } catch (e) {
      this.showError(messageOf(e));
    } finally {
      this.installingKey = null;
    }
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
      (u) => this.userChanged(u),
      (e) => console.error(LOG.authRestoreFailed, e),
    );
    return this.#startUp();
  }

  destroy(): void {
    this.#destroyed = true;
    this.#unlisten?.();
    this.#unlisten = null;
    this.search.cancelDebounce();
    this.settings.destroy();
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
        this.showError(messageOf(e));
      }
      if (installed.length === 0) {
        this.view = "setup";
      } else {
        this.#enterMain();
      }
      this.#prepare();
      const unlisten = await this.api.onDownloadProgress((p) => {
        const pct = progressPercent(p.downloaded, p.total);
        if (pct === null) return;
        this.downloadPercent = pct;
        this.downloadPhase = p.phase;
      });
      if (this.#destroyed) unlisten();
      else this.#unlisten = unlisten;
      void this.api.checkAppUpdate().then((info) => this.updates.appUpdateChecked(info));
      await this.updates.checkLibraryUpdates();
    } catch (e) {
      this.showError(messageOf(e));
      this.view = "setup";
      this.#prepare();
    }
  }

  /** The first-library setup view (after the last library was deleted). */
  showSetup(): void {
    this.view = "setup";
  }

  #enterMain(): void {
    this.view = "main";
    void this.search.filters.loadCategoryTree();
    this.focusSearchSoon();
  }

  /** Install from a setup card. */
  async install(key: string): Promise<void> {
    if (this.installingKey !== null) return;
    await this.whileInstalling(key, async () => {
      await this.downloadAndReload(key);
      let config = this.config;
      const kicad = this.kicad;
      if (kicad && config) {
        config = { ...config, kicad_path: kicad.path, kicad_version: kicad.version };
        await this.api.saveAppConfig(config);
        this.config = config;
      }
      this.#enterMain();
    });
  }
}
