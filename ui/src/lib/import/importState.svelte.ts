// The import section's state and actions: the scope (global libraries or one
// project), the chosen project folder, the message with whether it reports a
// success, and the running import. The scope and the folder outlive part
// selections; a selection clears only the message.
//
// The message is styled as a success only when the back end's answer says
// `success`; a guard's text, a failure answer or a rejected call never is,
// whatever words the text holds.

import type { Bindings } from "../api/bindings.ts";
import { partKey, partSource } from "../api/partKey.ts";
import type { AppConfig, ImportResult, ImportScope } from "../api/types.ts";
import type { DetailState } from "../detail/detailState.svelte.ts";
import { FOOTPRINT_KEY, SYMBOL_KEY } from "../detail/detailState.svelte.ts";
import { detailText } from "../detail/detailFields.ts";
import { buildSourcingFields, fallbackPartName, prepareImport } from "../kicad/index.ts";
import { I } from "../strings.ts";
import { messageOf } from "../messageOf.ts";

/** The folder's name: the text after the last "/" or "\", or the whole path when that is empty or there is none. */
export function projectLabel(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const last = cut < 0 ? "" : path.slice(cut + 1);
  return last === "" ? path : last;
}

type ImportApi = Pick<
  Bindings,
  "validateKicadProject" | "addRecentProject" | "getAppConfig" | "importPart" | "openProjectFolderDialog"
>;

/**
 * What the section needs of the page: the configuration the page keeps (its
 * sourcing switches shape the prepared files), and where a configuration read
 * again goes. The recent projects the section lists are the page's too.
 */
export interface ImportHost {
  readonly config: AppConfig | null;
  /** The configuration the back end now holds, read again after a project joined the recent list. */
  adoptConfig(config: AppConfig): void;
}

export class ImportState {
  scope = $state<ImportScope>("global");
  projectDir = $state<string | null>(null);
  message = $state("");
  success = $state(false);
  importing = $state(false);

  #api: ImportApi;
  #host: ImportHost;

  constructor(api: ImportApi, host: ImportHost) {
    this.#api = api;
    this.#host = host;
  }

  get buttonDisabled(): boolean {
    return this.importing || (this.scope === "project" && this.projectDir === null);
  }

  setScope(scope: ImportScope): void {
    this.scope = scope;
  }

  clearMessage(): void {
    this.#say("");
  }

  #say(text: string, success = false): void {
    this.message = text;
    this.success = success;
  }

  /** Opens the folder dialog; a cancelled dialog changes nothing. */
  async chooseProjectFolder(): Promise<void> {
    const dir = await this.#api.openProjectFolderDialog();
    if (dir !== null) await this.useProjectFolder(dir);
  }

  /**
   * Takes `dir` as the project when it holds a KiCad project: it goes first
   * in the recent list and the configuration is read again. A folder that is
   * not a project gets a message and the earlier choice stays. A failing
   * command rejects (the page's error hook logs it) and shows no message.
   */
  async useProjectFolder(dir: string): Promise<void> {
    const info = await this.#api.validateKicadProject(dir);
    if (!info.valid) {
      this.#say(I.notAProject(dir));
      return;
    }
    this.projectDir = dir;
    this.#say("");
    await this.#api.addRecentProject(dir);
    // The page keeps the fresh configuration, recent list included: a later
    // save of the whole configuration (the settings switches) must not put
    // the old list back.
    this.#host.adoptConfig(await this.#api.getAppConfig());
  }

  /** Imports the selected part; each guard that fails leaves its message and sends nothing. */
  async importSelectedPart(detail: DetailState): Promise<void> {
    const part = detail.part;
    if (!part || this.importing) return;
    if (partSource(part) !== "jlc") return this.#say(I.jlcPartsOnly);
    if (this.scope === "project" && this.projectDir === null) return this.#say(I.selectProjectFirst);
    if (detail.detailKey !== partKey(part) || detail.detail === null) return this.#say(I.detailLoading);
    const record = detail.detail;
    const config = this.#host.config;
    let prepared;
    try {
      prepared = prepareImport(
        detailText(record, SYMBOL_KEY),
        detailText(record, FOOTPRINT_KEY),
        fallbackPartName(part),
        config ? buildSourcingFields(part, record, config) : null,
      );
    } catch (e) {
      return this.#say(messageOf(e));
    }
    this.importing = true;
    this.#say("");
    try {
      const answer: ImportResult = await this.#api.importPart(
        part.source_pn,
        this.scope,
        this.projectDir,
        prepared,
        record.has_model === true,
      );
      this.#say(String(answer.message ?? ""), answer.success === true);
    } catch (e) {
      this.#say(String(e));
    } finally {
      this.importing = false;
    }
  }
}
