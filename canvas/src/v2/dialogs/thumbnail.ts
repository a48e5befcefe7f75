// A 2D-canvas renderer for a canvas of a size fixed when it was made: the
// bitmap is never re-measured from the on-screen box (a canvas not yet in
// the document would measure as zero).
import { Canvas2DRenderer } from "../../graphics/canvas2d.ts";

export class FixedSizeCanvas2DRenderer extends Canvas2DRenderer {
  override update_canvas_size(): void {}
}
