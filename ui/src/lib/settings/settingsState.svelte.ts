// The settings panel's state and actions: open or closed, the measured
// status of each installed library, the switches that save the whole
// configuration, the diagnostics actions and the library update, download
// and deletion. The library list, the configuration, the installing key, the
// download percent and the error text are the page's.

import type { PageState } from "../app/pageState.svelte.ts";
import type { AppConfig, LibraryStatus } from "../api/types.ts";
import { SWITCHES } from "../strings.ts";
import { firstUpdatable } from "../updates/updateFlows.svelte.ts";

export const COPIED_MS = 2_000;

export type SwitchKey = (typeof SWITCHES)[number]["key"];

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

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

  #page: PageState;
  #clipboard: ClipboardWrite;
  #copiedTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(page: PageState, clipboard: ClipboardWrite = systemClipboard) {
    this.#page = page;
    this.#clipboard = clipboard;
  }

  async openSettings(): Promise<void> {
    const page = this.#page;
    this.open = true;
    try {
      await page.reloadLibraries();
    } catch (e) {
      page.errorText = messageOf(e);
    }
    const statuses: Record<string, LibraryStatus> = {};
    for (const lib of page.libraries.filter((l) => l.installed)) {
      try {
        statuses[lib.key] = await page.api.getLibraryStatus(lib.key);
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
    const page = this.#page;
    const current = page.config;
    if (!current) return false;
    // Absent switch keys are written with the value they show, so the saved
    // configuration is what the panel displays.
    const shown = Object.fromEntries(SWITCHES.map((s) => [s.key, switchValue(current, s.key)]));
    const next = { ...current, ...shown, [key]: value } as AppConfig;
    try {
      await page.api.saveAppConfig(next);
      page.config = next;
      return true;
    } catch (e) {
      page.errorText = messageOf(e);
      void Promise.reject(e);
      return false;
    }
  }

  async openLogFolder(): Promise<void> {
    try {
      await this.#page.api.openLogDir();
    } catch (e) {
      this.#page.errorText = messageOf(e);
    }
  }

  async copyDebugBundle(): Promise<void> {
    try {
      // The window lets the page write the clipboard without a fresh user
      // gesture, which the awaited command would otherwise have used up.
      const text = await this.#page.api.getDebugBundle();
      await this.#clipboard(text);
      this.copied = true;
      if (this.#copiedTimer !== null) clearTimeout(this.#copiedTimer);
      this.#copiedTimer = setTimeout(() => {
        this.copied = false;
        this.#copiedTimer = null;
      }, COPIED_MS);
    } catch (e) {
      this.#page.errorText = messageOf(e);
    }
  }

  /** "Update" and "Download": download the library, then refresh the lists and the offer. */
  async updateLibrary(key: string): Promise<void> {
    const page = this.#page;
    page.installingKey = key;
    try {
      await page.downloadAndReload(key);
      const status = await page.api.getLibraryStatus(key);
      this.statuses = { ...this.statuses, [key]: status };
      page.libraryUpdateOffer = firstUpdatable(page.libraries);
    } catch (e) {
      page.errorText = messageOf(e);
    } finally {
      page.installingKey = null;
    }
  }

  /** "Delete": no confirmation; the last library gone leads to the setup view. */
  async removeLibrary(key: string): Promise<void> {
    const page = this.#page;
    this.deletingKey = key;
    try {
      await page.api.deleteLibrary(key);
      page.librariesChanged();
      const config = await page.api.getAppConfig();
      page.config = config;
      await page.reloadLibraries();
      const { [key]: _dropped, ...rest } = this.statuses;
      this.statuses = rest;
      if ((config.installed_libraries ?? []).length === 0) {
        this.open = false;
        page.showSetup();
      }
    } catch (e) {
      page.errorText = messageOf(e);
    } finally {
      this.deletingKey = null;
    }
  }

  destroy(): void {
    if (this.#copiedTimer !== null) clearTimeout(this.#copiedTimer);
  }
}
