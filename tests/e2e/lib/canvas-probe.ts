// Page script of the canvas pixel probes: paints a footprint, wrapped in a
// board that declares the front and back copper and the silkscreen, on a
// canvas with the Canvas 2D back end, framed by a camera of the given zoom
// centred on the world origin. Exposed as window.paintFootprint. With
// `cull` the renderer leaves out what lies outside the canvas.
import {
  BoardLayerSet,
  BoardPainter,
  Camera2,
  Canvas2DRenderer,
  KicadPCB,
  Vec2,
  defaultBoardRenderSettings,
} from "@quillmar/canvas";

async function paintFootprint(
  canvas: HTMLCanvasElement,
  footprint: string,
  zoom: number,
  cull = false,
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
  gfx.cull = cull;
  for (const layer of layers.in_display_order()) {
    if (layer.visible) layer.graphics?.render(camera.matrix, 0, layer.opacity ?? 1);
  }
}

(window as unknown as { paintFootprint: typeof paintFootprint }).paintFootprint = paintFootprint;
