// The qm-part-preview custom element: one KiCad symbol or footprint, given
// as raw .kicad_sym or .kicad_mod text (the element's text content or its
// `text` property), shown as an interactive pan-and-zoom picture, with a
// layer panel for footprints. Self-contained: an open shadow root with its
// own styles, coloured through the --qm-* tokens. Every change (connecting,
// the `kind` attribute, the content, `text`, a resize of the box) is applied
// by one refresh 30 ms after the last request.
import type { KicadPCB } from "../../kicad/board/index.ts";
import type { KicadSch } from "../../kicad/schematic.ts";
import { hiddenViewLayers, partLayerLabel, swatchColorFor, usedBoardLayers } from "../dialogs/ipc-wizard/layer-filter.ts";
import { createFootprintPreview, createSchematicPreview, type DocPreview } from "../dialogs/ipc-wizard/preview-view.ts";
import { defaultBoardRenderSettings } from "../view/board/render-settings.ts";
import { appearanceRowsCss, createLayerRow, showLayerRowState } from "./appearance-rows.ts";
import { buildPartPreviewDoc, type PartPreviewDoc, type PartPreviewKind } from "./part-preview-core.ts";
import { tok } from "./tokens.ts";

export const REFRESH_DELAY_MS = 30;
export const PREVIEW_HINT = "drag to pan · scroll to zoom · double-click to fit";
export const NO_PREVIEW_DATA = "No preview data";

export const PREVIEW_CSS = `
:host { all: initial; display: block; font-family: ${tok("font")}; font-size: 13px; color: ${tok("fg")}; }
.wrap { display: flex; flex-direction: row; gap: 14px; width: 100%; height: 100%; box-sizing: border-box; min-height: 0; }
.preview-col { flex: 1 1 auto; min-width: 0; display: flex; flex-direction: column; gap: 4px; }
.box { flex: 1 1 auto; min-height: 0; position: relative; background: ${tok("bg-0")};
  border: 1px solid ${tok("border")}; border-radius: ${tok("radius-lg")}; overflow: hidden;
  display: flex; align-items: center; justify-content: center; }
.hint { font-size: 11px; color: ${tok("fg-muted")}; text-align: center; }
.msg { color: ${tok("fg-muted")}; font-size: 12px; padding: 12px; max-width: 100%; word-break: break-all; }
.layers { flex: 0 0 150px; display: flex; flex-direction: column; gap: 2px; align-self: flex-start;
  max-height: 100%; overflow-y: auto; }
.layers .group-h { font-weight: 600; margin-bottom: 2px; }
`;

type PreviewView = { kind: "board"; view: DocPreview<KicadPCB> } | { kind: "sch"; view: DocPreview<KicadSch> };

// Lets the module load where there is no DOM (the library's Node tests).
const ElementBase: typeof HTMLElement =
  typeof HTMLElement === "undefined" ? (class {} as unknown as typeof HTMLElement) : HTMLElement;

export class QmPartPreviewElement extends ElementBase {
  static get observedAttributes(): string[] {
    return ["kind"];
  }

  readonly #box: HTMLDivElement;
  readonly #hint: HTMLDivElement;
  readonly #layers: HTMLDivElement;
  #view: PreviewView | undefined;
  #doc: PartPreviewDoc | undefined;
  /** Hidden footprint layers, kept across documents for the element's life. */
  readonly #hidden = new Set<string>();
  #explicitText: string | undefined;
  #textObserver: MutationObserver | undefined;
  #resizeObserver: ResizeObserver | undefined;
  #viewWidth = 0;
  #viewHeight = 0;
  #timer: ReturnType<typeof setTimeout> | undefined;
  #connected = false;
  /** Counts refreshes; one that finds a newer one started after its await stops. */
  #generation = 0;

  constructor() {
    super();
    const root = this.attachShadow({ mode: "open" });
    const style = document.createElement("style");
    style.textContent = PREVIEW_CSS + appearanceRowsCss;
    const wrap = document.createElement("div");
    wrap.className = "wrap";
    const column = document.createElement("div");
    column.className = "preview-col";
    this.#box = document.createElement("div");
    this.#box.className = "box";
    this.#hint = document.createElement("div");
    this.#hint.className = "hint";
    this.#hint.textContent = PREVIEW_HINT;
    this.#layers = document.createElement("div");
    this.#layers.className = "layers";
    column.append(this.#box, this.#hint);
    wrap.append(column, this.#layers);
    root.append(style, wrap);
  }

  /** "sym" only for the attribute exactly "sym"; every other value, or none, is a footprint. */
  get kind(): PartPreviewKind {
    return this.getAttribute("kind") === "sym" ? "sym" : "fp";
  }

  /** The explicit text once one was set, else the element's text content. */
  get text(): string {
    return this.#explicitText ?? this.textContent ?? "";
  }

  /** From now on the text content is ignored; null or undefined goes back to following it. */
  set text(value: string | null | undefined) {
    this.#explicitText = value == null ? undefined : String(value);
    this.#schedule();
  }

  connectedCallback(): void {
    this.#connected = true;
    this.#textObserver = new MutationObserver(() => {
      if (this.#explicitText === undefined) this.#schedule();
    });
    this.#textObserver.observe(this, { childList: true, characterData: true, subtree: true });
    this.#resizeObserver = new ResizeObserver(() => this.#onResize());
    this.#resizeObserver.observe(this.#box);
    this.#schedule();
  }

  disconnectedCallback(): void {
    this.#connected = false;
    this.#textObserver?.disconnect();
    this.#resizeObserver?.disconnect();
    this.#textObserver = undefined;
    this.#resizeObserver = undefined;
    this.#cancel();
    this.#disposeView();
  }

  attributeChangedCallback(name: string, before: string | null, after: string | null): void {
    if (name !== "kind" || before === after) return;
    this.#disposeView();
    this.#schedule();
  }

  #schedule(): void {
    if (!this.#connected) return;
    this.#cancel();
    this.#timer = setTimeout(() => {
      this.#timer = undefined;
      void this.#refresh();
    }, REFRESH_DELAY_MS);
  }

  #cancel(): void {
    if (this.#timer !== undefined) clearTimeout(this.#timer);
    this.#timer = undefined;
  }

  #measure(): { width: number; height: number } {
    const rect = this.#box.getBoundingClientRect();
    return { width: Math.round(rect.width), height: Math.round(rect.height) };
  }

  #onResize(): void {
    const { width, height } = this.#measure();
    if (width <= 0 || height <= 0) return;
    if (Math.abs(width - this.#viewWidth) <= 1 && Math.abs(height - this.#viewHeight) <= 1) return;
    // The view's renderer has a fixed size: a new box size needs a new view.
    this.#disposeView();
    this.#schedule();
  }

  #disposeView(): void {
    this.#view?.view.dispose();
    this.#view = undefined;
  }

  #showMessage(message: string): void {
    this.#disposeView();
    this.#doc = undefined;
    const msg = document.createElement("div");
    msg.className = "msg";
    msg.textContent = message;
    this.#box.replaceChildren(msg);
    this.#layers.replaceChildren();
    this.#hint.style.visibility = "hidden";
  }

  async #refresh(): Promise<void> {
    if (!this.#connected) return;
    const generation = ++this.#generation;
    const text = this.text.trim();
    if (text === "") return this.#showMessage(NO_PREVIEW_DATA);
    let doc: PartPreviewDoc;
    try {
      doc = buildPartPreviewDoc(this.kind, text);
    } catch (e) {
      return this.#showMessage(String(e));
    }
    this.#doc = doc;
    const { width, height } = this.#measure();
    // Not laid out yet: the resize observer asks again once the box has a size.
    if (width < 2 || height < 2) return;
    if (!this.#view || this.#view.kind !== doc.kind) {
      this.#disposeView();
      this.#viewWidth = width;
      this.#viewHeight = height;
      // One pixel less on each side: the box's border must not clip the fixed-size canvas.
      this.#view =
        doc.kind === "board"
          ? { kind: "board", view: createFootprintPreview(width - 2, height - 2) }
          : { kind: "sch", view: createSchematicPreview(width - 2, height - 2) };
      this.#box.replaceChildren(this.#view.view.canvas);
    }
    const current = this.#view;
    try {
      if (current.kind === "board" && doc.kind === "board") {
        current.view.setHiddenLayers(hiddenViewLayers(this.#hidden));
        await current.view.setDoc(doc.doc);
      } else if (current.kind === "sch" && doc.kind === "sch") {
        await current.view.setDoc(doc.doc);
      }
    } catch (e) {
      if (generation === this.#generation) this.#showMessage(String(e));
      return;
    }
    // A newer refresh, a message, a resize or a disconnect came in meanwhile.
    if (generation !== this.#generation || this.#view !== current) return;
    if (current.view.canvas.parentNode !== this.#box) this.#box.replaceChildren(current.view.canvas);
    this.#hint.style.visibility = "visible";
    this.#buildLayerPanel(doc);
  }

  #buildLayerPanel(doc: PartPreviewDoc): void {
    if (doc.kind !== "board") {
      this.#layers.replaceChildren();
      return;
    }
    const { theme } = defaultBoardRenderSettings();
    const heading = document.createElement("div");
    heading.className = "group-h";
    heading.textContent = "Layers";
    const rows = usedBoardLayers(doc.doc).map((layer) => {
      const row = createLayerRow(layer, partLayerLabel(layer), swatchColorFor(layer, theme)?.to_css());
      showLayerRowState(row, !this.#hidden.has(layer));
      row.addEventListener("click", () => this.#toggleLayer(layer, row));
      return row;
    });
    this.#layers.replaceChildren(heading, ...rows);
  }

  #toggleLayer(layer: string, row: HTMLElement): void {
    if (this.#hidden.has(layer)) this.#hidden.delete(layer);
    else this.#hidden.add(layer);
    showLayerRowState(row, !this.#hidden.has(layer));
    // Only a redraw: no new parse, no new paint, the camera stays.
    if (this.#view?.kind === "board") this.#view.view.setHiddenLayers(hiddenViewLayers(this.#hidden));
  }
}

/** Defines qm-part-preview unless some definition of that name exists already. */
export function registerPartPreview(): void {
  if (!customElements.get("qm-part-preview")) customElements.define("qm-part-preview", QmPartPreviewElement);
}
