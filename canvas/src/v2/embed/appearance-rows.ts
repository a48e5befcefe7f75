// The layer rows of the preview's layer panel, in the manner of KiCad's
// Appearance panel: a switch button per footprint layer with an eye, a
// colour swatch and the layer's display name, and the styles they share.
// Names and colours are written as text and attributes, never as markup.
import { EYE_CLOSED_SVG, EYE_OPEN_SVG } from "./icons.ts";
import { tok } from "./tokens.ts";

export const appearanceRowsCss = `
.qm-layer-row { display: flex; flex-direction: row; align-items: center; gap: 7px; padding: 3px 6px;
  border-radius: ${tok("radius")}; color: ${tok("fg")}; font: inherit; text-align: left; cursor: pointer; }
.qm-layer-row:hover { background: ${tok("bg-3")}; }
button.qm-layer-row { background: none; border: none; }
.qm-layer-swatch { display: inline-block; width: 14px; height: 14px; flex: 0 0 auto; border-radius: 2px;
  border: 1px solid ${tok("border-strong")}; }
.qm-layer-name { flex: 1; min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.qm-layer-eyeglyph { width: 16px; height: 16px; flex: 0 0 auto; color: ${tok("fg")}; }
.qm-layer-eyeglyph svg { display: block; width: 16px; height: 16px; }
.qm-layer-row.off .qm-layer-eyeglyph, .qm-layer-row.off .qm-layer-name { color: ${tok("fg-muted")}; }
.qm-layer-row.off .qm-layer-swatch { opacity: 0.3; }
`;

/** One row: layer is the internal name (data-layer), label the shown name, swatch a CSS colour or none. */
export function createLayerRow(layer: string, label: string, swatch: string | undefined): HTMLButtonElement {
  const row = document.createElement("button");
  row.className = "qm-layer-row";
  row.type = "button";
  row.setAttribute("role", "switch");
  row.setAttribute("data-layer", layer);
  const eye = document.createElement("span");
  eye.className = "qm-layer-eyeglyph";
  eye.setAttribute("aria-hidden", "true");
  const chip = document.createElement("span");
  chip.className = "qm-layer-swatch";
  if (swatch !== undefined) chip.style.background = swatch;
  const name = document.createElement("span");
  name.className = "qm-layer-name";
  name.textContent = label;
  row.append(eye, chip, name);
  return row;
}

/** Shows a row as visible (open eye) or hidden (class off, closed eye). */
export function showLayerRowState(row: HTMLElement, visible: boolean): void {
  row.classList.toggle("off", !visible);
  row.setAttribute("aria-checked", visible ? "true" : "false");
  const eye = row.querySelector(".qm-layer-eyeglyph");
  if (eye) eye.innerHTML = visible ? EYE_OPEN_SVG : EYE_CLOSED_SVG;
}
