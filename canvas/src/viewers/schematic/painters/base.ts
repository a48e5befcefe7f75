// The base of the schematic item painters: the outline and fill rules of
// symbol graphics, with colours from the schematic theme.
import type { Color } from "../../../base/color.ts";
import type { Fill } from "../../../kicad/symbol-lib.ts";
import type { Stroke } from "../../../kicad/common.ts";
import type { SchematicTheme } from "../../../themes/theme.ts";
import { ItemPainter } from "../../base/painter.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { LayerNames } from "../layers.ts";
import type { SchematicPainter } from "../painter.ts";

export interface SymbolGraphic {
  stroke?: Stroke;
  fill?: Fill;
}

/** The layers a symbol's graphics are painted on (through its library symbol). */
export const SYMBOL_BODY_LAYERS = [LayerNames.symbol_background, LayerNames.symbol_foreground, LayerNames.interactive];

export abstract class SchematicItemPainter<Item = any> extends ItemPainter<Item, SchematicTheme> {
  get painter(): SchematicPainter {
    return this.view_painter as SchematicPainter;
  }

  /**
   * The outline: width from the item, or the state's width when 0 or unset;
   * none for a missing stroke, the type "none" or a negative width. The
   * colour is the item's own, else component_outline on the foreground and
   * the note colour elsewhere.
   */
  determine_stroke(layer: ViewLayer, item: SymbolGraphic): { width: number; color: Color } | undefined {
    const stroke = item.stroke;
    if (!stroke || stroke.type === "none") return undefined;
    const width = stroke.width ? stroke.width : this.gfx.state.stroke_width;
    if (!(width >= 0)) return undefined;
    const color =
      stroke.color ?? (layer.name === LayerNames.symbol_foreground ? this.theme.component_outline : this.theme.note);
    return { width, color };
  }

  /** The fill: a background fill only on the background layer; outline and colour fills everywhere. */
  determine_fill(layer: ViewLayer, item: SymbolGraphic): Color | undefined {
    switch (item.fill?.type) {
      case "background":
        return layer.name === LayerNames.symbol_background ? this.theme.component_body : undefined;
      case "outline":
        return this.theme.component_outline;
      case "color":
        return item.fill.color;
      default:
        return undefined;
    }
  }
}
