// The 3D tab's logic, for the detail panel to mount: fetching a part's STEP
// text through the page-lifetime cache, loading the viewer module on first
// use, reading the text into the model's meshes, mounting and disposing the
// viewer, and the loading flag and error text the tab shows over its drawing
// area (ModelTabView.svelte). The meshes of the models shown last are kept
// (modelCache.ts, within its memory bound), so a model shown again is
// mounted from them without a read.
//
// The panel owns the current tab and the selected part and lends them through
// ModelTabHost. It calls open() when the user clicks the 3D tab, dispose()
// whenever the current tab is not the 3D tab, and partSelected() whenever a
// part is selected.
//
// Loads may overlap (leave and re-enter the tab, or switch parts, while a
// model loads). Each load holds a token; a newer load, dispose() or
// partSelected() makes it stale. A stale load stops at its next await, never
// mounts (a viewer it finishes mounting is disposed at once) and leaves the
// loading flag and the error text alone, so the tab ends with at most one
// viewer, showing the selected part's model.

import { tick } from "svelte";
import type { Part } from "../api/types.ts";
import { partKey, partSource } from "../api/partKey.ts";
import { T } from "../strings.ts";
import { ModelCache } from "./modelCache.ts";
import type { ModelPart } from "./modelParts.ts";

/** What the viewer module offers (stepViewer.ts). */
export interface ViewerModule {
  /** The model's parts, read from its STEP text in the reader's worker; rejects once `signal` aborts. */
  readModel(stepText: string, signal?: AbortSignal): Promise<readonly ModelPart[]>;
  /** Shows the parts in `container`; answers the viewer's dispose function. */
  mountModelViewer(container: HTMLElement, parts: readonly ModelPart[]): Promise<() => void>;
}

export interface ModelTabHost {
  /** Makes the 3D tab the current tab. */
  showModelTab(): void;
  /** Whether the 3D tab is the current tab now. */
  modelTabShown(): boolean;
  selectedPart(): Part | null;
  getPartStep(part: Part): Promise<string | null>;
  /** Resolves once the page has rendered its state (svelte's tick by default). */
  rendered?(): Promise<void>;
  /** Loads the viewer module (the lazily loaded chunk by default). */
  loadViewer?(): Promise<ViewerModule>;
  /** Part key to STEP text, "" for no model (the page's own cache by default). */
  stepCache?: Map<string, string>;
  /** Part key to the meshes of the models shown last (the page's own by default). */
  modelCache?: ModelCache;
}

/** The page's STEP cache: entries are never removed; "" records that a part has no model. */
const pageStepCache = new Map<string, string>();
/** The page's meshes of the models shown last, within MODEL_CACHE_BYTES. */
const pageModelCache = new ModelCache();

const loadViewerModule = (): Promise<ViewerModule> => import("./stepViewer.ts");

/** Whether a part has a 3D tab at all (JLCPCB/LCSC parts only). */
export const hasModelTab = (part: Part): boolean => partSource(part) === "jlc";

export class ModelTab {
  /** The tab's drawing area while the 3D tab is shown (bound by ModelTabView). */
  container = $state<HTMLElement | null>(null);
  loading = $state(false);
  /** "" when there is none. */
  error = $state("");

  #host: ModelTabHost;
  #cache: Map<string, string>;
  #models: ModelCache;
  #disposeViewer: (() => void) | null = null;
  #load = 0;
  /** Aborts the read of the newest load, if one runs. */
  #abortRead: AbortController | null = null;

  constructor(host: ModelTabHost) {
    this.#host = host;
    this.#cache = host.stepCache ?? pageStepCache;
    this.#models = host.modelCache ?? pageModelCache;
  }

  /** Whether a viewer is mounted now. */
  get mounted(): boolean {
    return this.#disposeViewer !== null;
  }

  /** The 3D tab's click handler. Never throws; failures become the error text. */
  async open(): Promise<void> {
    const host = this.#host;
    host.showModelTab();
    const part = host.selectedPart();
    if (!part || !part.has_model || !hasModelTab(part)) return;
    const key = partKey(part);
    const load = ++this.#load;
    this.#abortRead?.abort();
    const abortRead = (this.#abortRead = new AbortController());
    const current = () =>
      load === this.#load && host.modelTabShown() && host.selectedPart() !== null && partKey(host.selectedPart()!) === key;

    await (host.rendered ?? tick)();
    if (!current() || !this.container || this.#disposeViewer) return;
    const container = this.container;
    this.loading = true;
    this.error = "";
    try {
      let text = this.#cache.get(key);
      if (text === undefined) {
        const answer = await host.getPartStep(part);
        text = answer ?? "";
        this.#cache.set(key, text);
        if (!current()) return;
      }
      if (text === "") {
        this.error = T.noModel;
        return;
      }
      const viewer = await (host.loadViewer ?? loadViewerModule)();
      if (!current()) return;
      let parts = this.#models.get(key);
      if (!parts) {
        parts = await viewer.readModel(text, abortRead.signal);
        // Kept even when the user has left meanwhile: the next visit shows it at once.
        this.#models.put(key, parts);
        if (!current()) return;
      }
      const dispose = await viewer.mountModelViewer(container, parts);
      if (!current() || this.#disposeViewer) {
        dispose();
        return;
      }
      this.#disposeViewer = dispose;
    } catch {
      if (current()) this.error = T.modelFailed;
    } finally {
      if (load === this.#load) {
        this.loading = false;
        this.#abortRead = null;
      }
    }
  }

  /** Disposes and forgets the mounted viewer, if any; a running load becomes stale. */
  dispose(): void {
    this.#load++;
    this.#abortRead?.abort();
    this.#abortRead = null;
    this.loading = false;
    this.#disposeViewer?.();
    this.#disposeViewer = null;
  }

  /** A part was selected: no viewer and no error text are left of the last one. */
  partSelected(): void {
    this.dispose();
    this.error = "";
  }
}
