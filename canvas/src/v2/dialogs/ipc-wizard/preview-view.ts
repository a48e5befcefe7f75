// The interactive preview view: one preview document on a canvas of a fixed
// CSS size, panned by dragging, zoomed with the wheel about the pointer and
// re-fitted by a double click. Documents are painted once; camera and
// visibility changes only replay the recorded layers, and while a costly
// drawing is dragged or wheel-zoomed its last picture is moved instead,
// redrawn in full when the motion rests (moving-picture.ts).
import { BBox } from "../../../base/math/bbox.ts";
import { Camera2 } from "../../../base/math/camera2.ts";
import { Vec2 } from "../../../base/math/vec2.ts";
import type { Color } from "../../../base/color.ts";
import type { KicadPCB } from "../../../kicad/board/index.ts";
import type { KicadSch } from "../../../kicad/schematic.ts";
import type { Renderer } from "../../../graphics/renderer.ts";
import type { ViewLayerSet } from "../../../viewers/base/view-layers.ts";
import { LayerSet as BoardLayerSet } from "../../../viewers/board/layers.ts";
import { BoardPainter } from "../../../viewers/board/painter.ts";
import { padsBBox } from "../../../viewers/board/pads-bbox.ts";
import { LayerSet as SchematicLayerSet } from "../../../viewers/schematic/layers.ts";
import { SchematicPainter } from "../../../viewers/schematic/painter.ts";
import { defaultBoardRenderSettings } from "../../view/board/render-settings.ts";
import { defaultSchRenderSettings } from "../../view/sch/render-settings.ts";
import { FixedSizeCanvas2DRenderer } from "../thumbnail.ts";
import { MOTION_REST_MS, MOVING_PICTURE_MIN_COST, MovingPicture } from "./moving-picture.ts";
import { frameWithTextsFor, panBy, wheelZoomFactor, zoomAt } from "./preview-camera.ts";

export interface DocPreview<D> {
  readonly canvas: HTMLCanvasElement;
  setDoc(doc: D): Promise<void>;
  /** View-layer names to skip when drawing. */
  setHiddenLayers(hidden: Iterable<string>): void;
  zoomToFit(): void;
  dispose(): void;
}

/** What differs between the two kinds of preview: the background, how a document is painted, and its pads. */
export interface PreviewPipeline<D> {
  readonly background: Color;
  paint(renderer: Renderer, doc: D): ViewLayerSet;
  /** The box the document's pads cover, which the frame keeps large; none for a document without pads. */
  padsBBox?(doc: D): BBox;
}

const LAYER_DEPTH_STEP = 0.01;

export function createFootprintPreview(widthPx: number, heightPx: number): DocPreview<KicadPCB> {
  const { theme } = defaultBoardRenderSettings();
  return createDocPreview<KicadPCB>(widthPx, heightPx, {
    background: theme.background,
    paint(renderer, doc) {
      const layers = new BoardLayerSet(doc, theme);
      new BoardPainter(renderer, layers, theme).paint(doc);
      return layers;
    },
    padsBBox,
  });
}

export function createSchematicPreview(widthPx: number, heightPx: number): DocPreview<KicadSch> {
  const { theme } = defaultSchRenderSettings();
  return createDocPreview<KicadSch>(widthPx, heightPx, {
    background: theme.background,
    paint(renderer, doc) {
      const layers = new SchematicLayerSet(theme);
      new SchematicPainter(renderer, layers, theme).paint(doc);
      return layers;
    },
  });
}

export function createDocPreview<D>(widthPx: number, heightPx: number, pipeline: PreviewPipeline<D>): DocPreview<D> {
  const canvas = document.createElement("canvas");
  canvas.classList.add("qm-fp-preview");
  const dpr = (typeof window !== "undefined" && window.devicePixelRatio) || 1;
  canvas.width = Math.max(1, Math.round(widthPx * dpr));
  canvas.height = Math.max(1, Math.round(heightPx * dpr));
  canvas.style.width = `${widthPx}px`;
  canvas.style.height = `${heightPx}px`;
  canvas.style.touchAction = "none";
  canvas.style.cursor = "grab";

  const camera = new Camera2(new Vec2(widthPx, heightPx), new Vec2(0, 0), 1);
  let renderer: FixedSizeCanvas2DRenderer | undefined;
  let layers: ViewLayerSet | undefined;
  let pads = new BBox();
  let hidden = new Set<string>();
  let fitZoom = 1;
  let framed = false;
  let disposed = false;
  let sequence = 0;
  const picture = new MovingPicture(canvas);
  let rest: ReturnType<typeof setTimeout> | undefined;
  const stopMotion = () => {
    if (rest !== undefined) clearTimeout(rest);
    rest = undefined;
  };

  /** A full frame: every visible layer replayed. */
  const draw = () => {
    stopMotion();
    if (!renderer || !layers) return;
    // Zoomed in past the fitted view, much of the drawing lies off the canvas.
    renderer.cull = camera.zoom > fitZoom;
    renderer.clear_canvas();
    const matrix = camera.matrix;
    let depth = LAYER_DEPTH_STEP;
    for (const layer of layers.in_display_order()) {
      if (hidden.has(layer.name)) continue;
      if (layer.visible && layer.graphics) {
        layer.graphics.render(matrix, depth, layer.opacity);
        depth += LAYER_DEPTH_STEP;
      }
    }
    picture.drawn(camera);
  };

  /** A frame of a drag or a wheel step: a full one, or for a costly drawing its last picture moved, until the motion rests. */
  const drawMoving = () => {
    if (!renderer || !layers) return;
    if (!picture.held && renderer.replay_cost < MOVING_PICTURE_MIN_COST) return draw();
    if (!picture.show(renderer, camera)) return draw();
    stopMotion();
    rest = setTimeout(draw, MOTION_REST_MS);
  };

  const zoomToFit = () => {
    if (!layers) return;
    camera.bbox = frameWithTextsFor(layers.in_display_order(), camera.viewport_size, pads);
    fitZoom = camera.zoom;
    draw();
  };

  const pointerAt = (e: MouseEvent) => {
    const rect = canvas.getBoundingClientRect();
    return new Vec2(e.clientX - rect.left, e.clientY - rect.top);
  };

  canvas.addEventListener(
    "wheel",
    (e: WheelEvent) => {
      e.preventDefault();
      zoomAt(camera, pointerAt(e), wheelZoomFactor(e.deltaY, e.deltaMode), fitZoom);
      drawMoving();
    },
    { passive: false },
  );

  let drag: Vec2 | undefined;
  canvas.addEventListener("pointerdown", (e: PointerEvent) => {
    if (e.button !== 0 && e.button !== 1) return;
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    drag = pointerAt(e);
    canvas.style.cursor = "grabbing";
  });
  canvas.addEventListener("pointermove", (e: PointerEvent) => {
    if (!drag) return;
    const at = pointerAt(e);
    panBy(camera, drag, at);
    drag = at;
    drawMoving();
  });
  const endDrag = (e: PointerEvent) => {
    if (!drag) return;
    drag = undefined;
    if (canvas.hasPointerCapture?.(e.pointerId)) canvas.releasePointerCapture(e.pointerId);
    canvas.style.cursor = "grab";
    if (picture.held) draw();
  };
  canvas.addEventListener("pointerup", endDrag);
  canvas.addEventListener("pointercancel", endDrag);
  canvas.addEventListener("dblclick", (e: MouseEvent) => {
    e.preventDefault();
    zoomToFit();
  });

  return {
    canvas,
    async setDoc(doc: D) {
      const mine = ++sequence;
      const next = new FixedSizeCanvas2DRenderer(canvas);
      await next.setup();
      // The newest call wins; nothing is installed once the view is gone.
      if (disposed || mine !== sequence) {
        next.dispose();
        return;
      }
      layers?.dispose();
      renderer?.dispose();
      next.background_color = pipeline.background;
      renderer = next;
      layers = undefined;
      layers = pipeline.paint(next, doc);
      pads = pipeline.padsBBox?.(doc) ?? new BBox();
      if (!framed) {
        framed = true;
        zoomToFit();
      } else {
        draw();
      }
    },
    setHiddenLayers(names: Iterable<string>) {
      hidden = new Set(names);
      draw();
    },
    zoomToFit,
    dispose() {
      disposed = true;
      stopMotion();
      layers?.dispose();
      renderer?.dispose();
      layers = undefined;
      renderer = undefined;
    },
  };
}
