// The application and library updates: the start-up decisions that
// `auto_update_app` and `auto_update_db` steer, the offers the two banners
// show, the app update's run with its percent and error, and the library
// update with its updating key. The banners and the required-update dialog
// read this state. The configuration, the catalog, the library download with
// its percent and the error text are the page's, reached through
// `UpdateHost`.

import type { Bindings } from "../api/bindings.ts";
import type { AppConfig, LibraryInfo, UpdateInfo } from "../api/types.ts";
import { clampPercent } from "../format.ts";
import { messageOf } from "../messageOf.ts";

/** The first installed library with an update, in catalog order. */
export function firstUpdatable(libraries: ReadonlyArray<LibraryInfo>): LibraryInfo | null {
  return libraries.find((l) => l.installed && l.update_available) ?? null;
}

/** What the update flows read of the page and ask of it. */
export interface UpdateHost {
  readonly api: Pick<Bindings, "installAppUpdate">;
  readonly config: AppConfig | null;
  readonly libraries: ReadonlyArray<LibraryInfo>;
  /** Downloads one library, then reads the configuration and the catalog again; rejects with the failure. */
  downloadAndReload(key: string): Promise<void>;
  /** Shows a failure's text in the page's error line. */
  showError(text: string): void;
}

export class UpdateFlows {
  /** The app update the banner offers (set when it is not installed at once). */
  appUpdateOffer = $state.raw<UpdateInfo | null>(null);
  /** The library update the database banner offers. */
  libraryUpdateOffer = $state.raw<LibraryInfo | null>(null);
  /** Set from the start of an app update until it fails (a success restarts). */
  appRunning = $state(false);
  appError = $state("");
  appPercent = $state(0);
  /** The library the database banner or the automatic update is downloading. */
  updatingKey = $state<string | null>(null);

  #host: UpdateHost;

  constructor(host: UpdateHost) {
    this.#host = host;
  }

  /** The start-up check's answer: update at once (automatic) or offer it in the banner. */
  appUpdateChecked(info: UpdateInfo): void {
    if (!info.available) return;
    if (this.#host.config?.auto_update_app) void this.runAppUpdate(info);
    else this.appUpdateOffer = info;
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
      await this.#host.api.installAppUpdate((received, length) => {
        if (length !== undefined) total = length;
        if (total !== undefined && total > 0) this.appPercent = clampPercent((received / total) * 100);
      });
    } catch (e) {
      this.appError = messageOf(e);
      this.appRunning = false;
      if (offer && !this.appUpdateOffer) this.appUpdateOffer = offer;
    }
  }

  /** Start-up: only the first updatable library is handled, at once or as the banner's offer. */
  async checkLibraryUpdates(): Promise<void> {
    const lib = firstUpdatable(this.#host.libraries);
    if (!lib) {
      this.libraryUpdateOffer = null;
      return;
    }
    if (this.#host.config?.auto_update_db) await this.runLibraryUpdate(lib.key);
    else this.libraryUpdateOffer = lib;
  }

  /** After a library was downloaded elsewhere (the settings panel): the offer follows the fresh catalog. */
  offerFirstUpdatable(): void {
    this.libraryUpdateOffer = firstUpdatable(this.#host.libraries);
  }

  async runLibraryUpdate(key: string): Promise<void> {
    this.updatingKey = key;
    try {
      await this.#host.downloadAndReload(key);
      this.libraryUpdateOffer = null;
    } catch (e) {
      this.#host.showError(messageOf(e));
    } finally {
      this.updatingKey = null;
    }
  }
}
