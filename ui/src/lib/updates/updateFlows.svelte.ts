// The application and library updates: the start-up decisions that
// `auto_update_app` and `auto_update_db` steer, the app update's run with its
// percent and error, and the library update with its updating key. The
// banners and the required-update dialog read this state; the download
// percent and the error text are the page's, shared with the setup view and
// the settings panel.

import type { PageState } from "../app/pageState.svelte.ts";
import type { LibraryInfo, UpdateInfo } from "../api/types.ts";
import { clampPercent } from "../format.ts";

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** The first installed library with an update, in catalog order. */
export function firstUpdatable(libraries: ReadonlyArray<LibraryInfo>): LibraryInfo | null {
  return libraries.find((l) => l.installed && l.update_available) ?? null;
}

export class UpdateFlows {
  /** Set from the start of an app update until it fails (a success restarts). */
  appRunning = $state(false);
  appError = $state("");
  appPercent = $state(0);
  /** The library the database banner or the automatic update is downloading. */
  updatingKey = $state<string | null>(null);

  #page: PageState;

  constructor(page: PageState) {
    this.#page = page;
  }

  /** The start-up check's answer: update at once (automatic) or offer it in the banner. */
  appUpdateChecked(info: UpdateInfo): void {
    if (!info.available) return;
    if (this.#page.config?.auto_update_app) void this.runAppUpdate(info);
    else this.#page.appUpdateOffer = info;
  }

  /**
   * Downloads, installs and restarts. Runs once at a time. `offer` is the
   * automatic update's check answer: when that update fails it becomes the
   * offer, so the banner shows the failure with "Retry".
   */
  async runAppUpdate(offer?: UpdateInfo): Promise<void> {
    if (this.appRunning) return;
    this.appRunning = true;
    this.appError = "";
    this.appPercent = 0;
    let total: number | undefined;
    try {
      await this.#page.api.installAppUpdate((received, length) => {
        if (length !== undefined) total = length;
        if (total !== undefined && total > 0) this.appPercent = clampPercent((received / total) * 100);
      });
    } catch (e) {
      this.appError = messageOf(e);
      this.appRunning = false;
      if (offer && !this.#page.appUpdateOffer) this.#page.appUpdateOffer = offer;
    }
  }

  /** Start-up: only the first updatable library is handled, at once or as the banner's offer. */
  async checkLibraryUpdates(): Promise<void> {
    const lib = firstUpdatable(this.#page.libraries);
    if (!lib) {
      this.#page.libraryUpdateOffer = null;
      return;
    }
    if (this.#page.config?.auto_update_db) await this.runLibraryUpdate(lib.key);
    else this.#page.libraryUpdateOffer = lib;
  }

  async runLibraryUpdate(key: string): Promise<void> {
    const page = this.#page;
    this.updatingKey = key;
    try {
      await page.downloadAndReload(key);
      page.libraryUpdateOffer = null;
    } catch (e) {
      page.errorText = messageOf(e);
    } finally {
      this.updatingKey = null;
    }
  }
}
