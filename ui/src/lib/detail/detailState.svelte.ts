// The part detail panel's state: the selected part, its detail record with
// the key of the part it belongs to, the loading flag, the current tab, the
// symbol and footprint previews derived from the detail, and the 3D tab.
//
// Every selection bumps the selection counter; an answer (detail or failure)
// that arrives after the counter moved on is dropped, so the panel always
// shows the last part selected. A failed detail fetch shows nothing: the
// panel falls back to the record's fields.

import type { Bindings } from "../api/bindings.ts";
import { partKey, partSource } from "../api/partKey.ts";
import type { Part, PartDetail } from "../api/types.ts";
import { fallbackPartName, footprintPreviewText, symbolPreviewText } from "../kicad/index.ts";
import { ModelTab, type ModelTabHost } from "../model3d/modelTab.svelte.ts";
import { detailText, hasDetailText } from "./detailFields.ts";

export type DetailTab = "details" | "symbol" | "footprint" | "model";

/** A preview's converted text, or the converter's error text; null when the detail has no data for it. */
export interface Preview {
  text: string | null;
  error: string | null;
}

export const SYMBOL_KEY = "symbol_ndjson";
export const FOOTPRINT_KEY = "footprint_qmfp";

type DetailApi = Pick<Bindings, "getPartDetail" | "getPartStep">;

/** Whether a part gets the Symbol, Footprint and 3D tabs (and the import section): JLCPCB/LCSC parts only. */
export const hasCadTabs = (part: Part): boolean => partSource(part) === "jlc";

export class DetailState {
  part = $state.raw<Part | null>(null);
  detail = $state.raw<PartDetail | null>(null);
  /** source:part number of the part whose detail arrived, or null. */
  detailKey = $state<string | null>(null);
  loading = $state(false);
  tab = $state<DetailTab>("details");
  readonly model: ModelTab;

  #api: DetailApi;
  #counter = 0;
  #onSelect: () => void;

  /** `onSelect` runs at every selection (the import section clears its message). */
  constructor(api: DetailApi, onSelect: () => void = () => {}, host: Partial<ModelTabHost> = {}) {
    this.#api = api;
    this.#onSelect = onSelect;
    this.model = new ModelTab({
      showModelTab: () => (this.tab = "model"),
      modelTabShown: () => this.tab === "model",
      selectedPart: () => this.part,
      getPartStep: (part) => this.#api.getPartStep(part),
      ...host,
    });
  }

  /** The symbol preview; derived on first read and again only when the part or the detail changes. */
  readonly symbolPreview: Preview | null = $derived.by(() => {
    const part = this.part;
    const ndjson = detailText(this.detail, SYMBOL_KEY);
    if (!part || !ndjson) return null;
    return symbolPreviewText(ndjson, fallbackPartName(part));
  });

  readonly footprintPreview: Preview | null = $derived.by(() => {
    const qmfp = detailText(this.detail, FOOTPRINT_KEY);
    return this.part && qmfp ? footprintPreviewText(qmfp) : null;
  });

  get symbolDisabled(): boolean {
    return !hasDetailText(this.detail, SYMBOL_KEY) && !this.loading;
  }

  get footprintDisabled(): boolean {
    return !hasDetailText(this.detail, FOOTPRINT_KEY) && !this.loading;
  }

  /** 3D follows the record's `has_model`, not the detail. */
  get modelDisabled(): boolean {
    return !this.part?.has_model;
  }

  /** Whether the detail on show belongs to the selected part. */
  get detailCurrent(): boolean {
    return this.part !== null && this.detailKey === partKey(this.part);
  }

  /** Switches to a tab other than 3D; leaving the 3D tab disposes its viewer. */
  showTab(tab: Exclude<DetailTab, "model">): void {
    this.tab = tab;
    this.model.dispose();
  }

  /** The 3D tab's click handler. */
  openModel(): Promise<void> {
    return this.model.open();
  }

  /** Selects a part (or nothing) and fetches its detail; selecting the same part again fetches again. */
  async selectPart(part: Part | null): Promise<void> {
    this.part = part;
    this.#onSelect();
    this.tab = "details";
    this.detail = null;
    this.detailKey = null;
    this.model.partSelected();
    const counter = ++this.#counter;
    const current = () => counter === this.#counter;
    if (!part) {
      this.loading = false;
      return;
    }
    this.loading = true;
    try {
      const detail = await this.#api.getPartDetail(part);
      if (!current()) return;
      this.detail = detail;
      this.detailKey = partKey(part);
    } catch {
      // No message: the panel shows the record's fields and the preview tabs stay off.
    } finally {
      if (current()) this.loading = false;
    }
  }
}
