// The box a board's pads cover, from their outlines (size, position, angle,
// the copper's offset from the hole) rather than from what was drawn: a
// drawn outline's box grows by its whole stroke width, so a rounded pad,
// drawn as a polygon with a wide outline, would measure wider than it shows.
// A custom pad counts by its anchor; a trapezoid by its size widened by
// half its delta. Millimetres, board coordinates.
import { BBox } from "../../base/math/bbox.ts";
import { Matrix3 } from "../../base/math/matrix3.ts";
import { Vec2 } from "../../base/math/vec2.ts";
import type { KicadPCB } from "../../kicad/board/index.ts";
import { footprint_matrix } from "./painters/footprint.ts";
import { pad_matrix } from "./painters/pad.ts";

/** The union of the pads' outlines; (0, 0, 0, 0) when the board has no pad with a size. */
export function padsBBox(board: KicadPCB): BBox {
  const corners: Vec2[] = [];
  for (const fp of board.footprints) {
    const placement = footprint_matrix(fp);
    for (const pad of fp.pads) {
      if (!pad.size) continue;
      const delta = pad.rect_delta ?? new Vec2(0, 0);
      const hx = pad.size.x / 2 + Math.abs(delta.y) / 2;
      const hy = pad.size.y / 2 + Math.abs(delta.x) / 2;
      const offset = pad.drill?.offset ?? new Vec2(0, 0);
      const m = placement.copy().multiply_self(pad_matrix(pad)).multiply_self(Matrix3.translation(offset.x, offset.y));
      for (const [x, y] of [[-hx, -hy], [hx, -hy], [hx, hy], [-hx, hy]] as const) corners.push(m.transform(new Vec2(x, y)));
    }
  }
  return corners.length ? BBox.from_points(corners) : new BBox(0, 0, 0, 0);
}
