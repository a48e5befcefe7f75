// The pads' box from their outlines: sizes, angles (the footprint's and the
// pad's own), the copper's offset from its hole, a trapezoid's delta, and a
// board without pads.
import { describe, expect, it } from "vitest";
import { padsBBox } from "../../src/viewers/board/pads-bbox.ts";
import { previewBoard } from "../support/preview-board.ts";

const corners = (b: { x: number; y: number; x2: number; y2: number }) => [b.x, b.y, b.x2, b.y2].map((v) => Math.round(v * 1e4) / 1e4);

describe("padsBBox", () => {
  it.each([
    {
      what: "rounded pads by their size, not their drawn outline",
      fp: `(footprint "R" (layer "F.Cu") (at 0 0)
        (pad "1" smd roundrect (at -0.825 0) (size 0.8 0.95) (layers "F.Cu") (roundrect_rratio 0.25))
        (pad "2" smd roundrect (at 0.825 0) (size 0.8 0.95) (layers "F.Cu") (roundrect_rratio 0.25)))`,
      box: [-1.225, -0.475, 1.225, 0.475],
    },
    {
      // File pad angles include the footprint's: the pad at 90 in a footprint at 90 stands as drawn.
      what: "a footprint placed and turned by 90 degrees, its pad turned with it",
      fp: `(footprint "R" (layer "F.Cu") (at 10 5 90)
        (pad "1" smd rect (at 2 0 90) (size 2 1) (layers "F.Cu")))`,
      box: [9.5, 2, 10.5, 4],
    },
    {
      what: "a pad turned on its own and its copper offset from the hole",
      fp: `(footprint "J" (layer "F.Cu") (at 0 0)
        (pad "1" thru_hole oval (at 0 0 90) (size 3 1) (drill 0.8 (offset 1 0)) (layers "*.Cu")))`,
      box: [-0.5, -2.5, 0.5, 0.5],
    },
    {
      what: "a trapezoid widened by half its delta",
      fp: `(footprint "T" (layer "F.Cu") (at 0 0)
        (pad "1" smd trapezoid (at 0 0) (size 2 2) (rect_delta 0 0.4) (layers "F.Cu")))`,
      box: [-1.2, -1, 1.2, 1],
    },
  ])("covers $what", ({ fp, box }) => {
    expect(corners(padsBBox(previewBoard(fp)))).toEqual(box);
  });

  it("is no box for a board without pads", () => {
    expect(padsBBox(previewBoard(`(footprint "L" (layer "F.Cu") (at 0 0))`)).valid).toBe(false);
  });
});
