// The schematic layer set: thirteen virtual layers, front to back. The
// schematic painters take their colours from the theme themselves; only the
// drawing sheet layer carries a theme colour.
import { Color } from "../../base/color.ts";
import type { SchematicTheme } from "../../themes/theme.ts";
import { ViewLayer, ViewLayerSet } from "../base/view-layers.ts";

export const LayerNames = Object.freeze({
  interactive: ":Interactive",
  marks: ":Marks",
  symbol_field: ":Symbol:Field",
  label: ":Label",
  junction: ":Junction",
  wire: ":Wire",
  symbol_foreground: ":Symbol:Foreground",
  notes: ":Notes",
  bitmap: ":Bitmap",
  symbol_pin: ":Symbol:Pin",
  symbol_background: ":Symbol:Background",
  drawing_sheet: ":DrawingSheet",
  grid: ":Grid",
} as const);

export class LayerSet extends ViewLayerSet {
  constructor(public readonly theme: SchematicTheme) {
    super();
    for (const name of Object.values(LayerNames)) this.add(new ViewLayer(this, name));
    const interactive = this.by_name(LayerNames.interactive)!;
    interactive.visible = false;
    interactive.interactive = true;
    this.by_name(LayerNames.drawing_sheet)!.color = theme.worksheet ?? Color.white;
  }
}
