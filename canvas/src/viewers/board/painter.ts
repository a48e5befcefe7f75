// The board's document painter: paints a footprint preview's board through
// the board item painters, in the view layers' colours.
import type { Renderer } from "../../graphics/renderer.ts";
import type { BoardTheme } from "../../themes/theme.ts";
import { DocumentPainter } from "../base/painter.ts";
import type { LayerSet } from "./layers.ts";
import { FootprintPainter } from "./painters/footprint.ts";
import { ArcPainter, CirclePainter, LinePainter, PolyPainter, RectPainter } from "./painters/graphics.ts";
import { PadPainter } from "./painters/pad.ts";
import { FpTextPainter, PropertyTextPainter } from "./painters/text.ts";
import { ZonePainter } from "./painters/zone.ts";

export { BoardItemPainter, GraphicItemPainter, NetNameItemPainter } from "./painters/base.ts";
export { ArcPainter, CirclePainter, LinePainter, PolyPainter, RectPainter } from "./painters/graphics.ts";
export { FootprintPainter, footprint_matrix } from "./painters/footprint.ts";
export { PadPainter } from "./painters/pad.ts";
export { FpTextPainter, PropertyTextPainter } from "./painters/text.ts";
export { ZonePainter } from "./painters/zone.ts";

export class BoardPainter extends DocumentPainter<BoardTheme> {
  constructor(gfx: Renderer, layers: LayerSet, theme: BoardTheme) {
    super(gfx, layers, theme);
    this.painter_list = [
      new LinePainter(this, gfx),
      new RectPainter(this, gfx),
      new PolyPainter(this, gfx),
      new ArcPainter(this, gfx),
      new CirclePainter(this, gfx),
      new ZonePainter(this, gfx),
      new PadPainter(this, gfx),
      new FootprintPainter(this, gfx),
      new FpTextPainter(this, gfx),
      new PropertyTextPainter(this, gfx),
    ];
  }
}
