// The Canvas 2D back end's batching: shapes of one style share a path and
// still draw exactly the shapes the painters issued; replay leaves out the
// commands wholly outside the canvas and pad numbers too small to read, and
// keeps the cost of what it drew.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { Color } from "../../src/base/color.ts";
import { Matrix3 } from "../../src/base/math/matrix3.ts";
import { Vec2 } from "../../src/base/math/vec2.ts";
import { Canvas2DRenderer, SHAPES_PER_COMMAND, WIDE_STROKE_COST, type Canvas2dRenderLayer } from "../../src/graphics/canvas2d.ts";
import type { Renderer } from "../../src/graphics/renderer.ts";
import theme from "../../src/themes/kicad-default.ts";
import { BoardPainter } from "../../src/viewers/board/painter.ts";
import { LayerSet } from "../../src/viewers/board/layers.ts";
import { FakeContext2D, FakePath2D, fakeCanvas } from "../support/fake-canvas.ts";
import { previewBoard } from "../support/preview-board.ts";
import { RecordingRenderer } from "../support/recording-renderer.ts";

const WHITE = "rgba(255, 255, 255, 1)";
const round = (v: number) => +v.toFixed(6);

/** A footprint with every pad shape, a custom pad, numbers and net names, lines, arcs, circles and polygons of both windings. */
const FOOTPRINT = `(footprint "Mix" (layer "F.Cu") (at 3 2 30)
  (fp_line (start -4 -3) (end 4 -3) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))
  (fp_line (start -4 3) (end 4 3) (stroke (width 0.12) (type dash)) (layer "F.SilkS"))
  (fp_arc (start -4 -2) (mid -5 0) (end -4 2) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))
  (fp_circle (center 0 0) (end 0.5 0) (stroke (width 0.1) (type solid)) (fill solid) (layer "F.Fab"))
  (fp_poly (pts (xy 1 1) (xy 2 1) (xy 2 2)) (stroke (width 0) (type solid)) (fill solid) (layer "F.Fab"))
  (fp_poly (pts (xy 1 -1) (xy 2 -2) (xy 2 -1)) (stroke (width 0) (type solid)) (fill solid) (layer "F.Fab"))
  (pad "1" smd roundrect (at -2 0 30) (size 1 1.5) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))
  (pad "2" smd rect (at -1 0 30) (size 1 1.5) (layers "F.Cu" "F.Paste" "F.Mask") (net 1 "/bus/SDA"))
  (pad "3" thru_hole circle (at 0 0 30) (size 1.2 1.2) (drill 0.6) (layers "*.Cu" "*.Mask"))
  (pad "4" thru_hole oval (at 1 0 30) (size 1 2) (drill oval 0.5 1) (layers "*.Cu" "*.Mask"))
  (pad "5" smd oval (at 2 0 30) (size 1 1) (layers "F.Cu" "F.Mask"))
  (pad "6" smd custom (at 3 0 30) (size 0.5 0.5) (layers "F.Cu")
    (options (clearance outline) (anchor circle))
    (primitives (gr_poly (pts (xy 0 0) (xy 1 0) (xy 1 1)) (width 0.1) (fill yes)))))`;

type Shape = { kind: string; points: number[][]; radius?: number; width?: number; color: string };

/** Orients a closed outline as the back end does, so that windings compare equal. */
function oriented(points: number[][]): number[][] {
  let area = 0;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    area += points[j][0] * points[i][1] - points[i][0] * points[j][1];
  }
  return area < 0 ? [...points].reverse() : points;
}

/** The shapes a layer's recorded commands draw: their paths cut at each move or lone arc. */
function decoded(layer: Canvas2dRenderLayer): Shape[] {
  const shapes: Shape[] = [];
  for (const command of layer.commands) {
    const color = (command.fill ?? command.stroke)!;
    let current: Shape | undefined;
    for (const [op, ...args] of (command.path as unknown as FakePath2D).ops) {
      if (op === "arc") {
        shapes.push({ kind: "circle", points: [[round(args[0]), round(args[1])]], radius: round(args[2]), color });
        current = undefined;
      } else if (op === "moveTo") {
        current = command.fill
          ? { kind: "polygon", points: [], color }
          : { kind: "line", points: [], width: command.stroke_width, color };
        current.points.push([round(args[0]), round(args[1])]);
        shapes.push(current);
      } else if (op === "lineTo") {
        current!.points.push([round(args[0]), round(args[1])]);
      }
    }
  }
  // A circle that joins a path moves to its start first: that move is no shape of its own.
  return shapes
    .filter((s, i) => !(s.kind === "polygon" && s.points.length === 1 && shapes[i + 1]?.kind === "circle"))
    .map((s) => (s.kind === "polygon" ? { ...s, points: oriented(s.points) } : s));
}

function paint(gfx: Renderer, text = FOOTPRINT): LayerSet {
  const board = previewBoard(text);
  const layers = new LayerSet(board, theme.board);
  new BoardPainter(gfx, layers, theme.board).paint(board);
  return layers;
}

describe("Canvas 2D batching", () => {
  let ctx: FakeContext2D;
  beforeEach(() => {
    vi.stubGlobal("Path2D", FakePath2D);
    vi.stubGlobal("window", { devicePixelRatio: 1 });
    ctx = new FakeContext2D();
  });
  afterEach(() => vi.unstubAllGlobals());

  async function renderer(width = 400, height = 300): Promise<Canvas2DRenderer> {
    const gfx = new Canvas2DRenderer(fakeCanvas(width, height, ctx) as unknown as HTMLCanvasElement);
    await gfx.setup();
    return gfx;
  }

  test("the shared paths draw exactly the painters' shapes, in order, on every layer", async () => {
    const recording = new RecordingRenderer();
    paint(recording);
    const gfx = await renderer();
    paint(gfx);
    const expected = new Map<string, Shape[]>();
    for (const s of recording.shapes) {
      if (s.transparent) continue;
      const points = s.points.map((p) => [round(p.x), round(p.y)]);
      const shape: Shape =
        s.kind === "circle"
          ? { kind: "circle", points, radius: round(s.radius!), color: s.color }
          : s.kind === "polygon"
            ? { kind: "polygon", points: oriented(points), color: s.color }
            : { kind: "line", points, width: s.width, color: s.color };
      expected.set(s.layer, [...(expected.get(s.layer) ?? []), shape]);
    }
    let shapes = 0;
    let commands = 0;
    for (const layer of gfx.layers) {
      expect(decoded(layer), layer.name).toEqual(expected.get(layer.name) ?? []);
      shapes += decoded(layer).length;
      commands += layer.commands.length;
    }
    expect([shapes, commands]).toEqual([48, 30]);
  });

  test("a change of style, or a full command, starts a new command; each keeps the box of its shapes", async () => {
    const gfx = await renderer();
    gfx.start_layer("L");
    const red = Color.from_css("rgb(200, 52, 52)");
    for (let i = 0; i < SHAPES_PER_COMMAND + 1; i++) gfx.circle(new Vec2(i, 0), 0.5, red);
    gfx.line([new Vec2(0, 0), new Vec2(4, 0)], 0.2, red);
    gfx.line([new Vec2(0, 5), new Vec2(4, 5)], 0.2, red);
    gfx.line([new Vec2(0, 0), new Vec2(4, 0)], 0.3, red);
    gfx.circle(new Vec2(0, 0), 0.5, Color.white);
    const layer = gfx.end_layer();
    expect(layer.commands.map((c) => [c.shapes, c.fill ?? c.stroke, c.stroke_width])).toEqual([
      [SHAPES_PER_COMMAND, "rgba(200, 52, 52, 1)", 0],
      [1, "rgba(200, 52, 52, 1)", 0],
      [2, "rgba(200, 52, 52, 1)", 0.2],
      [1, "rgba(200, 52, 52, 1)", 0.3],
      [1, WHITE, 0],
    ]);
    const b = layer.commands[2].bbox!;
    expect([b.x, b.y, b.x2, b.y2].map(round)).toEqual([-0.2, -0.2, 4.2, 5.2]);
    // The second circle of a path moves to its start, so no line joins it to the first.
    expect((layer.commands[0].path as unknown as FakePath2D).ops.slice(0, 3)).toEqual([
      ["arc", 0, 0, 0.5, 0, Math.PI * 2],
      ["moveTo", 1.5, 0],
      ["arc", 1, 0, 0.5, 0, Math.PI * 2],
    ]);
  });

  test("a polygon going the other way round is recorded reversed, so that shared fills never cancel", async () => {
    const gfx = await renderer();
    gfx.start_layer("L");
    gfx.polygon([new Vec2(0, 0), new Vec2(0, 1), new Vec2(1, 1)], Color.white);
    gfx.polygon([new Vec2(0, 0), new Vec2(1, 0), new Vec2(1, 1)], Color.white);
    const [command] = gfx.end_layer().commands;
    expect((command.path as unknown as FakePath2D).ops).toEqual([
      ["moveTo", 1, 1], ["lineTo", 0, 1], ["lineTo", 0, 0], ["closePath"],
      ["moveTo", 0, 0], ["lineTo", 1, 0], ["lineTo", 1, 1], ["closePath"],
    ]);
  });

  test("a culling replay leaves out the commands wholly outside the canvas, keeping strokes that reach into it", async () => {
    const gfx = await renderer(100, 100);
    gfx.cull = true;
    gfx.start_layer("L");
    gfx.circle(new Vec2(5, 5), 1, Color.white); // inside
    gfx.circle(new Vec2(30, 5), 1, Color.black); // far right
    gfx.line([new Vec2(-1.1, 0), new Vec2(-1.1, 10)], 1, Color.white); // left of the view, its width reaching in
    gfx.line([new Vec2(5, -3), new Vec2(6, -3)], 1, Color.black); // above, out of reach
    gfx.polygon([new Vec2(5, 10.15), new Vec2(6, 10.15), new Vec2(6, 11)], Color.white); // below, within the 2 px margin
    const layer = gfx.end_layer();
    gfx.clear_canvas();
    ctx.calls = [];
    // 10 px per mm: the canvas shows (0, 0) to (10, 10) mm, and 0.2 mm more for the margin.
    layer.render(Matrix3.scaling(10, 10), 0);
    const drawn = ctx.calls.filter((c) => c.op === "fill" || c.op === "stroke").map((c) => c.path);
    expect(drawn).toEqual([0, 2, 4].map((i) => layer.commands[i].path));
    ctx.calls = [];
    // Moved 25 mm to the right: only the far circle shows.
    layer.render(Matrix3.translation(-250, 0).scale_self(10, 10), 0);
    expect(ctx.calls.filter((c) => c.op === "fill" || c.op === "stroke").map((c) => c.path)).toEqual([layer.commands[1].path]);
    // Without culling every command is replayed.
    gfx.cull = false;
    ctx.calls = [];
    layer.render(Matrix3.translation(-250, 0).scale_self(10, 10), 0);
    expect(ctx.calls.filter((c) => c.op === "fill" || c.op === "stroke")).toHaveLength(5);
  });

  test.each([
    { what: "thin strokes", zoom: 10, dpr: 1, cost: 2 + 3 },
    { what: "strokes 1.5 pixels wide", zoom: 30, dpr: 1, cost: 2 + 3 * WIDE_STROKE_COST },
    { what: "strokes half a CSS pixel but 1.5 bitmap pixels wide", zoom: 10, dpr: 3, cost: 2 + 3 * WIDE_STROKE_COST },
  ])("a replay's cost counts filled shapes once and strokes by their width: $what", async ({ zoom, dpr, cost }) => {
    vi.stubGlobal("window", { devicePixelRatio: dpr });
    const gfx = await renderer();
    gfx.start_layer("L");
    gfx.circle(new Vec2(1, 1), 0.5, Color.white);
    gfx.circle(new Vec2(3, 1), 0.5, Color.white);
    for (const y of [2, 3, 4]) gfx.line([new Vec2(0, y), new Vec2(5, y)], 0.05, Color.white);
    const layer = gfx.end_layer();
    expect(gfx.replay_cost).toBe(0);
    gfx.clear_canvas();
    layer.render(Matrix3.scaling(zoom, zoom), 0);
    expect(gfx.replay_cost).toBe(cost);
    layer.render(Matrix3.scaling(zoom, zoom), 0);
    expect(gfx.replay_cost).toBe(2 * cost);
    gfx.clear_canvas();
    expect(gfx.replay_cost).toBe(0);
  });

  test("pad numbers and net names show once their text is readable on screen; other shapes always", async () => {
    const gfx = await renderer();
    const layers = paint(gfx, `(footprint "N" (layer "F.Cu") (at 0 0)
      (pad "1" smd rect (at 0 0) (size 1.6 1.6) (layers "F.Cu" "F.Mask")))`);
    const numbers = layers.by_name(":Pads:Front:NetName")!.graphics as Canvas2dRenderLayer;
    const copper = layers.by_name(":Pads:Front")!.graphics as Canvas2dRenderLayer;
    // 1.6 mm / 3 × 0.95 = 0.5067 mm high: 5.1 px at 10 px per mm, 7.6 px at 15.
    expect(numbers.commands.map((c) => round(c.text_height))).toEqual([0.506667]);
    expect(copper.commands.map((c) => c.text_height)).toEqual([0]);
    const strokes = (zoom: number) => {
      ctx.calls = [];
      const camera = Matrix3.translation(200, 150).scale_self(zoom, zoom);
      numbers.render(camera, 0);
      copper.render(camera, 0);
      return ctx.calls.filter((c) => c.op === "stroke" || c.op === "fill").map((c) => c.op);
    };
    expect(strokes(10)).toEqual(["fill"]);
    expect(strokes(15)).toEqual(["stroke", "fill"]);
  });
});
