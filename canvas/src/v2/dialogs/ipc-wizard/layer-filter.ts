// What the preview's layer panel lists: the footprint layers a part really
// draws on, in KiCad's Appearance-panel order with KiCad's display names, the
// swatch colour of each, and the view layers that carry each one.
import type { Color } from "../../../base/color.ts";
import { FpText, type KicadPCB } from "../../../kicad/board/index.ts";
import type { BoardTheme } from "../../../themes/theme.ts";
import { VirtualLayerNames as V, theme_color_for } from "../../../viewers/board/layers.ts";
import { PREVIEW_BOARD_LAYERS, boardLayersWith } from "../../embed/preview-wrappers.ts";

/**
 * The Appearance panel's order of footprint layers: that of the preview
 * board's layer table with every inner copper layer, between F.Cu and B.Cu.
 */
export const LAYER_UI_ORDER: readonly string[] = boardLayersWith().map(([, name]) => name);

/** KiCad's display names of the layers that have one: the layer table's user names. */
export const LAYER_LABELS: Readonly<Record<string, string>> = Object.fromEntries(
  PREVIEW_BOARD_LAYERS.flatMap(([, name, , label]) => (label === undefined ? [] : [[name, label]])),
);

/** A pad layer "*.X" stands for both sides' F.X and B.X. */
const expandPadLayer = (layer: string): string[] =>
  layer.startsWith("*.") ? [`F${layer.slice(1)}`, `B${layer.slice(1)}`] : [layer];

/** The footprint layers the board's footprints draw on: known ones in panel order, then others as first met. */
export function usedBoardLayers(doc: KicadPCB): string[] {
  const met = new Set<string>();
  for (const fp of doc.footprints) {
    for (const pad of fp.pads) {
      for (const layer of pad.layers ?? []) if (layer !== undefined) for (const l of expandPadLayer(layer)) met.add(l);
    }
    for (const drawing of fp.drawings) {
      if (drawing instanceof FpText) {
        if (!drawing.hide && drawing.layer?.name) met.add(drawing.layer.name);
      } else if (drawing.layer) {
        met.add(drawing.layer);
      }
    }
    for (const property of Object.values(fp.properties)) {
      if (typeof property.layer === "string" && !property.hide) met.add(property.layer);
    }
  }
  const known = LAYER_UI_ORDER.filter((l) => met.has(l));
  const others = [...met].filter((l) => !LAYER_UI_ORDER.includes(l));
  return [...known, ...others];
}

export function partLayerLabel(layer: string): string {
  return LAYER_LABELS[layer] ?? layer;
}

/** The view layers that carry a footprint layer: pad copper and its number overlay go with each copper side. */
export function viewLayersFor(fpLayer: string): string[] {
  switch (fpLayer) {
    case "F.Cu":
      return [V.pads_front, V.pads_front_net_name];
    case "B.Cu":
      return [V.pads_back, V.pads_back_net_name];
    default:
      return [fpLayer];
  }
}

/** The view layers to skip for a set of hidden footprint layers. */
export function hiddenViewLayers(hiddenFpLayers: Iterable<string>): Set<string> {
  const hidden = new Set<string>();
  for (const layer of hiddenFpLayers) for (const v of viewLayersFor(layer)) hidden.add(v);
  return hidden;
}

/**
 * A layer's swatch colour: its colour in the board theme (a copper layer's by
 * its short name, In3.Cu → copper in3); none for a layer without a member.
 */
export function swatchColorFor(layer: string, theme: BoardTheme): Color | undefined {
  return theme_color_for(theme, layer);
}
