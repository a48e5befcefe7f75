// The settings panel's state and actions: open or closed, the measured
// status of each installed library, the switches that save the whole
// configuration, the diagnostics actions and the library update, download
// and deletion. The library list, the configuration, the running install,
// the download percent and the error text are the page's, reached through
// `SettingsHost`.

import type { Bindings } from "../api/bindings.ts";
import type { AppConfig, LibraryInfo, LibraryStatus } from "../api/types.ts";
import { messageOf } from "../messageOf.ts";
import { SWITCHES } from "../strings.ts";

export const COPIED_MS = 2_000;

export type SwitchKey = (typeof SWITCHES)[number]["key"];

/** What the panel reads of the page and asks of it. */
export interface SettingsHost {
  readonly api: Pick<
    Bindings,
    "getLibraryStatus" | "saveAppConfig" | "openLogDir" | "getDebugBundle" | "deleteLibrary" | "getAppConfig"
  >;
  readonly config: AppConfig | null;
  readonly libraries: ReadonlyArray<LibraryInfo>;
  reloadLibraries(): Promise<void>;
  /** Downloads one library, then reads the configuration and the catalog again; rejects with the failure. */
  downloadAndReload(key: string): Promise<void>;
  /**
   * Runs `task` as the page's install of `key` (its card shows the progress,
   * the other buttons wait); a failure's text goes to the error line.
   */
  whileInstalling(key: string, task: () => Promise<void>): Promise<void>;
  /** The configuration the back end now holds (saved or read again). */
  adoptConfig(config: AppConfig): void;
  /** The installed libraries changed: what shows them is read again. */
  librariesChanged(): void;
  /** A library was downloaded: the update banner follows the fresh catalog. */
  libraryDownloaded(): void;
  showError(text: string): void;
  showSetup(): void;
}

/** A switch's value: the configuration's, or its default when the key is absent. */
export function switchValue(config: AppConfig | null, key: SwitchKey): boolean {
  const entry = SWITCHES.find((s) => s.key === key)!;
  const value = config ? (config as unknown as Record<string, unknown>)[key] : undefined;
  return typeof value === "boolean" ? value : entry.absent;
}

/**
 * A card's date: "Unknown" for the empty text, else the date in the user's
 * locale (year, short month, day), or the text itself when it is no date.
 * Read as UTC: a date-only text is midnight UTC and must not show the day
 * before west of it.
 */
export function formatLibraryDate(text: string, unknown: string): string {
  if (text === "") return unknown;
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  try {
    return date.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric", timeZone: "UTC" });
  } catch {
    return text;
  }
}

/** The web view's clipboard; tests pass their own. */
export type ClipboardWrite = (text: string) => Promise<void>;
const systemClipboard: ClipboardWrite = (text) => navigator.clipboard.writeText(text);

export class SettingsState {
  open = $state(false);
  statuses = $state.raw<Record<string, LibraryStatus>>({});
  deletingKey = $state<string | null>(null);
  copied = $state(false);

  #host: SettingsHost;
  #clipboard: ClipboardWrite;
  #copiedTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(host: SettingsHost, clipboard: ClipboardWrite = systemClipboard) {
    this.#host = host;
    this.#clipboard = clipboard;
  }

  async openSettings(): Promise<void> {
    const host = this.#host;
    this.open = true;
    try {
      await host.reloadLibraries();
    } catch (e) {
      host.showError(messageOf(e));
    }
    const statuses: Record<string, LibraryStatus> = {};
    for (const lib of host.libraries.filter((l) => l.installed)) {
      try {
        statuses[lib.key] = await host.api.getLibraryStatus(lib.key);
      } catch {
        // The card falls back to the catalog's size.
      }
    }
    this.statuses = statuses;
  }

  close(): void {
    this.open = false;
  }

  /**
   * Saves the whole configuration with one switch changed and adopts it.
   * Resolves to whether it was saved; a failure keeps the old configuration,
   * shows its text and still reaches the page's error hook.
   */
  async setSwitch(key: SwitchKey, value: boolean): Promise<boolean> {
    const host = this.#host;
    const current = host.config;
    if (!current) return false;
    // Absent switch keys are written with the value they show, so the saved
    // configuration is what the panel displays.
    const shown = Object.fromEntries(SWITCHES.map((s) => [s.key, switchValue(current, s.key)]));
    const next = { ...current, ...shown, [key]: value } as AppConfig;
    try {
      await host.api.saveAppConfig(next);
      host.adoptConfig(next);
      return true;
    } catch (e) {
      host.showError(messageOf(e));
      void Promise.reject(e);
      return false;
    }
  }

  async openLogFolder(): Promise<void> {
    try {
      await this.#host.api.openLogDir();
    } catch (e) {
      this.#host.showError(messageOf(e));
    }
  }

  async copyDebugBundle(): Promise<void> {
    try {
      // The window lets the page write the clipboard without a fresh user
      // gesture, which the awaited command would otherwise have used up.
      const text = await this.#host.api.getDebugBundle();
      await this.#clipboard(text);
      this.copied = true;
      if (this.#copiedTimer !== null) clearTimeout(this.#copiedTimer);
      this.#copiedTimer = setTimeout(() => {
        this.copied = false;
        this.#copiedTimer = null;
      }, COPIED_MS);
    } catch (e) {
      this.#host.showError(messageOf(e));
    }
  }

  /** "Update" and "Download": download the library, then refresh the lists and the offer. */
  async updateLibrary(key: string): Promise<void> {
    const host = this.#host;
    await host.whileInstalling(key, async () => {
      await host.downloadAndReload(key);
      const status = await host.api.getLibraryStatus(key);
      this.statuses = { ...this.statuses, [key]: status };
      host.libraryDownloaded();
    });
  }

  /** "Delete": no confirmation; the last library gone leads to the setup view. */
  async removeLibrary(key: string): Promise<void> {
    const host = this.#host;
    this.deletingKey = key;
    try {
      await host.api.deleteLibrary(key);
      host.librariesChanged();
      const config = await host.api.getAppConfig();
      host.adoptConfig(config);
      await host.reloadLibraries();
      const { [key]: _dropped, ...rest } = this.statuses;
      this.statuses = rest;
      if ((config.installed_libraries ?? []).length === 0) {
        this.open = false;
        host.showSetup();
      }
    } catch (e) {
      host.showError(messageOf(e));
    } finally {
      this.deletingKey = null;
    }
  }

  destroy(): void {
    if (this.#copiedTimer !== null) clearTimeout(this.#copiedTimer);
  }
}
