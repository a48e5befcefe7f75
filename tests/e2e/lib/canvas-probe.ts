// Page script of the canvas pixel probes: paints a footprint, wrapped in a
// board that declares the front and back copper and the silkscreen, on a
// canvas with the Canvas 2D back end, framed by a camera of the given zoom
// centred on the world origin. Exposed as window.paintFootprint. With
// `every_command` the layers' recorded commands are all replayed by hand,
// none left out, as the reference the renderer's own replay must match.
import {
  BoardLayerSet,
  BoardPainter,
  Camera2,
  Canvas2DRenderer,
  type Canvas2dRenderLayer,
  KicadPCB,
  Vec2,
  defaultBoardRenderSettings,
} from "../../../canvas/src/index.ts";

async function paintFootprint(
  canvas: HTMLCanvasElement,
  footprint: string,
  zoom: number,
  every_command = false,
): Promise<void> {
  const board = new KicadPCB(
    "probe.kicad_pcb",
    `(kicad_pcb (version 20241229) (layers (0 "F.Cu" signal) (2 "B.Cu" signal) (5 "F.SilkS" user)) ${footprint})`,
  );
  const { theme } = defaultBoardRenderSettings();
  const gfx = new Canvas2DRenderer(canvas);
  await gfx.setup();
  gfx.background_color = theme.background;
  const layers = new BoardLayerSet(board, theme);
  new BoardPainter(gfx, layers, theme).paint(board);
  const rect = canvas.getBoundingClientRect();
  const camera = new Camera2(new Vec2(rect.width, rect.height), new Vec2(0, 0), zoom);
  gfx.clear_canvas();
  const ctx = gfx.context!;
  for (const layer of layers.in_display_order()) {
    if (!layer.visible || !layer.graphics) continue;
    if (!every_command) {
      layer.graphics.render(camera.matrix, 0, layer.opacity ?? 1);
      continue;
    }
    const m = camera.matrix.elements;
    ctx.save();
    ctx.globalAlpha = layer.opacity ?? 1;
    ctx.transform(m[0], m[1], m[3], m[4], m[6], m[7]);
    for (const command of (layer.graphics as Canvas2dRenderLayer).commands) command.render(ctx);
    ctx.restore();
  }
}

(window as unknown as { paintFootprint: typeof paintFootprint }).paintFootprint = paintFootprint;
