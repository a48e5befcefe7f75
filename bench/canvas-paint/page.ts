// Page script of the canvas paint benchmark: wraps a footprint in the
// preview board (or places a symbol in the preview schematic), then times
// painting the document into a Canvas 2D renderer and replaying every
// visible layer once. Exposed as window.benchPaint.
import {
  BBox,
  BoardLayerSet,
  BoardPainter,
  Camera2,
  Canvas2DRenderer,
  KicadPCB,
  KicadSch,
  SchematicLayerSet,
  SchematicPainter,
  Vec2,
  defaultBoardRenderSettings,
  defaultSchRenderSettings,
  ioFor,
  makeSchematicSymbol,
  setUuidGenerator,
  type KicadSymbolLib,
  type ViewLayerSet,
} from "@quillmar/canvas";

const LAYERS = `(layers (0 "F.Cu" signal) (2 "B.Cu" signal) (9 "F.Adhes" user) (11 "B.Adhes" user) (13 "F.Paste" user)
  (15 "B.Paste" user) (5 "F.SilkS" user) (7 "B.SilkS" user) (1 "F.Mask" user) (3 "B.Mask" user) (17 "Dwgs.User" user)
  (19 "Cmts.User" user) (21 "Eco1.User" user) (23 "Eco2.User" user) (25 "Edge.Cuts" user) (27 "Margin" user)
  (31 "F.CrtYd" user) (29 "B.CrtYd" user) (35 "F.Fab" user) (33 "B.Fab" user))`;

let uuid = 0;
setUuidGenerator(() => `00000000-0000-4000-8000-${String(++uuid).padStart(12, "0")}`);

function document_for(kind: "fp" | "sym", text: string) {
  if (kind === "fp") {
    const doc = new KicadPCB("bench.kicad_pcb", `(kicad_pcb (version 20241229) ${LAYERS} (net 0 "") ${text})`);
    return { doc, settings: defaultBoardRenderSettings() };
  }
  const lib = ioFor("kicad_sym").parse(text, "bench.kicad_sym") as KicadSymbolLib;
  const symbol = lib.symbols.find((s) => !s.extends)!;
  const doc = new KicadSch("bench.kicad_sch", `(kicad_sch (version 20231120) (generator "bench") (paper "A4"))`);
  const placed = makeSchematicSymbol(doc, symbol, `Bench:${String(symbol.name)}`, new Vec2(148.59, 104.14));
  doc.symbols.set(placed.uuid ?? "s", placed);
  return { doc, settings: defaultSchRenderSettings() };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function benchPaint(kind: "fp" | "sym", text: string, runs: number) {
  const canvas = document.querySelector("canvas")!;
  const { doc, settings } = document_for(kind, text);
  const paint: number[] = [];
  const replay: number[] = [];
  let commands = 0;
  for (let i = 0; i < runs; i++) {
    const gfx = new Canvas2DRenderer(canvas);
    await gfx.setup();
    gfx.background_color = settings.theme.background;
    const t0 = performance.now();
    let layers: ViewLayerSet;
    if (kind === "fp") {
      const set = new BoardLayerSet(doc as KicadPCB, defaultBoardRenderSettings().theme);
      new BoardPainter(gfx, set, set.theme).paint(doc as KicadPCB);
      layers = set;
    } else {
      const set = new SchematicLayerSet(defaultSchRenderSettings().theme);
      new SchematicPainter(gfx, set, set.theme).paint(doc as KicadSch);
      layers = set;
    }
    const t1 = performance.now();
    const frame = BBox.combine([...layers.in_order()].map((l) => l.bbox));
    const camera = new Camera2(new Vec2(canvas.clientWidth, canvas.clientHeight), new Vec2(0, 0), 1);
    camera.bbox = frame;
    gfx.clear_canvas();
    for (const layer of layers.in_display_order()) if (layer.visible) layer.graphics?.render(camera.matrix, 0, 1);
    // Reading a pixel waits for the replayed paths to be rasterised.
    canvas.getContext("2d")!.getImageData(0, 0, 1, 1);
    const t2 = performance.now();
    paint.push(t1 - t0);
    replay.push(t2 - t1);
    commands = [...gfx.layers].reduce((n, l) => n + l.commands.length, 0);
    layers.dispose();
    gfx.dispose();
  }
  return { paint_ms: median(paint), replay_ms: median(replay), commands };
}

(window as unknown as { benchPaint: typeof benchPaint }).benchPaint = benchPaint;
