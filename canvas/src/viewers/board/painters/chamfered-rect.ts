// The outline of a chamfered pad, as KiCad shapes it: a rectangle whose named
// corners are cut straight at the chamfer size and whose other corners are
// rounded with the corner radius (both sizes are ratios of the smaller side,
// at most one half each). Points in the pad's own frame, y down.
import { Vec2 } from "../../../base/math/vec2.ts";

export type Corner = "top_left" | "top_right" | "bottom_right" | "bottom_left";
export type ChamferedCorners = { readonly [corner in Corner]?: boolean };

/** Each corner in drawing order: its side signs and the angle where its quarter turn starts. */
const CORNERS: readonly (readonly [Corner, number, number, number])[] = [
  ["top_left", -1, -1, Math.PI],
  ["top_right", 1, -1, 1.5 * Math.PI],
  ["bottom_right", 1, 1, 0],
  ["bottom_left", -1, 1, 0.5 * Math.PI],
];

/** Segments of a rounded corner's quarter turn: π/32 each, as arcs are flattened. */
const ROUND_SEGMENTS = 16;

/** True when the pad's chamfer cuts at least one corner. */
export function has_chamfer(ratio: number | undefined, corners: ChamferedCorners | undefined): boolean {
  return (ratio ?? 0) > 0 && CORNERS.some(([corner]) => corners?.[corner] === true);
}

/** The closed outline (first point not repeated) of a size.x × size.y pad centred on the origin. */
export function chamfered_rect_outline(
  size: Vec2,
  round_ratio: number,
  chamfer_ratio: number,
  corners: ChamferedCorners,
): Vec2[] {
  const shorter = Math.min(size.x, size.y);
  const clamp = (ratio: number) => Math.min(Math.max(ratio, 0), 0.5) * shorter;
  const radius = clamp(round_ratio);
  const chamfer = clamp(chamfer_ratio);
  const points: Vec2[] = [];
  for (const [corner, sx, sy, start] of CORNERS) {
    const cut = corners[corner] === true;
    const r = cut ? chamfer : radius;
    // A chamfer joins the two ends of its quarter turn straight; a rounded corner follows it.
    const steps = r === 0 ? 0 : cut ? 1 : ROUND_SEGMENTS;
    const centre = new Vec2(sx * (size.x / 2 - r), sy * (size.y / 2 - r));
    for (let i = 0; i <= steps; i++) {
      const a = start + (i / Math.max(steps, 1)) * (Math.PI / 2);
      points.push(new Vec2(centre.x + r * Math.cos(a), centre.y + r * Math.sin(a)));
    }
  }
  return points;
}
