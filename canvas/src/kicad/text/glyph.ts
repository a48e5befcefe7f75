// One glyph of the stroke font: polylines in glyph units, where 1 is the
// glyph size, x from the pen's start, y down from the line's anchor. The
// newstroke rows are moved by FONT_OFFSET: −8 puts a capital's foot 1/21
// below the anchor, where KiCad 9 draws it (kicad-cli plots of "H" at
// 1 to 100 mm; bench/README.md, "Text placement").
import { Angle } from "../../base/math/angle.ts";
import { BBox } from "../../base/math/bbox.ts";
import { Vec2 } from "../../base/math/vec2.ts";

/** The value of a character of a glyph string: its code minus the code of "R". */
const value = (s: string, i: number) => s.charCodeAt(i) - 82;
export const FONT_SCALE = 1 / 21;
export const FONT_OFFSET = -8;

export class StrokeGlyph {
  constructor(
    public strokes: Vec2[][],
    /** x from 0 to the advance width, y from the highest to the lowest point, both including 0. */
    public bbox: BBox,
  ) {}

  /**
   * Decodes a glyph string of the newstroke table: pairs of characters, the
   * first pair the left and right extent, " R" a pen lift, every other pair
   * a point.
   */
  static decode(data: string): StrokeGlyph {
    const start = value(data, 0) * FONT_SCALE;
    const end = value(data, 1) * FONT_SCALE;
    const strokes: Vec2[][] = [];
    let current: Vec2[] | undefined;
    let min_y = 0;
    let max_y = 0;
    for (let i = 2; i + 1 < data.length; i += 2) {
      if (data[i] === " " && data[i + 1] === "R") {
        current = undefined;
        continue;
      }
      const p = new Vec2(value(data, i) * FONT_SCALE - start, (value(data, i + 1) + FONT_OFFSET) * FONT_SCALE);
      if (!current) strokes.push((current = []));
      current.push(p);
      min_y = Math.min(min_y, p.y);
      max_y = Math.max(max_y, p.y);
    }
    return new StrokeGlyph(strokes, new BBox(0, min_y, end - start, max_y - min_y));
  }

  /**
   * The strokes placed on the page: scaled by size, slanted by tilt (points
   * above the baseline lean right), moved to offset, reflected about
   * origin.x when mirrored, and rotated about origin.
   */
  transform(size: Vec2, offset: Vec2, tilt: number, angle: Angle, mirror: boolean, origin: Vec2): Vec2[][] {
    const turn = angle.degrees !== 0;
    return this.strokes.map((stroke) =>
      stroke.map((p) => {
        let x = p.x * size.x;
        const y = p.y * size.y;
        if (tilt > 0) x -= y * tilt;
        let q = new Vec2(x + offset.x, y + offset.y);
        if (mirror) q = new Vec2(origin.x - (q.x - origin.x), q.y);
        if (turn) q = angle.rotate_point(q, origin);
        return q;
      }),
    );
  }
}
