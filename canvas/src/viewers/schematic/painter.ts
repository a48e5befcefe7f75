// The schematic's document painter: paints a symbol preview's one placed
// symbol through the schematic item painters, in the theme's colours.
import type { Renderer } from "../../graphics/renderer.ts";
import type { SchematicSymbol } from "../../kicad/schematic.ts";
import type { SchematicTheme } from "../../themes/theme.ts";
import { DocumentPainter, type PaintableDocument } from "../base/painter.ts";
import type { LayerSet } from "./layers.ts";
import { PIN_LINE_WIDTH, PinPainter } from "./painters/pin.ts";
import {
  ArcPainter,
  CirclePainter,
  LibSymbolPainter,
  LibTextPainter,
  PolylinePainter,
  PropertyPainter,
  RectanglePainter,
  SchematicSymbolPainter,
  type SymbolTransform,
} from "./painters/symbol.ts";

export { SchematicItemPainter } from "./painters/base.ts";
export * from "./painters/pin.ts";
export * from "./painters/symbol.ts";

export class SchematicPainter extends DocumentPainter<SchematicTheme> {
  /** The placed symbol being painted, and its transform; unset between symbols. */
  current_symbol?: SchematicSymbol;
  current_symbol_transform?: SymbolTransform;

  constructor(gfx: Renderer, layers: LayerSet, theme: SchematicTheme) {
    super(gfx, layers, theme);
    this.painter_list = [
      new RectanglePainter(this, gfx),
      new PolylinePainter(this, gfx),
      new CirclePainter(this, gfx),
      new ArcPainter(this, gfx),
      new LibTextPainter(this, gfx),
      new PinPainter(this, gfx),
      new LibSymbolPainter(this, gfx),
      new PropertyPainter(this, gfx),
      new SchematicSymbolPainter(this, gfx),
    ];
  }

  /** Pins and graphics without a width of their own draw with the default line width. */
  override paint(document: PaintableDocument): void {
    this.gfx.state.stroke_width = PIN_LINE_WIDTH;
    super.paint(document);
  }
}
