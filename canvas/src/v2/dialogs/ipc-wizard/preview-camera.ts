// The preview camera's pure half: the box a document is framed by (its
// drawing without texts, widened to take in the texts that fit), the wheel
// zoom factor, zooming about a screen point within limits relative to the
// fitted zoom, and panning by a drag.
import { BBox } from "../../../base/math/bbox.ts";
import type { Camera2 } from "../../../base/math/camera2.ts";
import type { Vec2 } from "../../../base/math/vec2.ts";

/** Margin around the content, as a share of its larger side. */
export const FRAME_MARGIN_RATIO = 0.08;
/** What an empty document frames: 10 mm around the origin. */
export const FALLBACK_FRAME = new BBox(-5, -5, 10, 10);
/** Zoom limits, relative to the fitted zoom. */
export const ZOOM_OUT_LIMIT = 0.05;
export const ZOOM_IN_LIMIT = 200;
/** Zoom exponent per wheel pixel. */
export const WHEEL_ZOOM_PER_PIXEL = 0.0015;
/** Pixels per wheel line (delta mode 1). */
export const WHEEL_LINE_PIXELS = 16;

/**
 * How small the pads may get for texts to be taken into the frame: their
 * larger extent on screen stays at least this share of the picture's
 * smaller side.
 */
export const PADS_MIN_SPAN_RATIO = 0.5;

/** What a view layer offers the framing: the boxes its items drew, with and without their texts. */
export interface FramedLayer {
  readonly bbox: BBox;
  readonly bbox_without_texts: BBox;
}

/** A layer as the frame with texts reads it: also the box of each of its texts. */
export interface FramedLayerWithTexts extends FramedLayer {
  readonly text_bboxes: readonly BBox[];
}

const hasArea = (box: BBox) => box.valid && box.w > 0 && box.h > 0;

/**
 * The content a document is framed by before its texts are considered
 * (frameWithTextsFor): the union of its layers' boxes without their texts,
 * so that a footprint's pads and outline fill the view; when the layers drew
 * nothing but texts, the union with them. Boxes without area are left out.
 * The caller passes every layer, hidden ones too, so that hiding a layer
 * never moves the picture. Schematic painters mark no texts: a symbol is
 * framed with its fields and pin texts.
 */
export function contentBBoxFor(layers: Iterable<FramedLayer>): BBox {
  const all: BBox[] = [];
  const without_texts: BBox[] = [];
  for (const layer of layers) {
    // Each box is combined from the layer's items when read: read once.
    const { bbox, bbox_without_texts } = layer;
    if (hasArea(bbox)) all.push(bbox);
    if (hasArea(bbox_without_texts)) without_texts.push(bbox_without_texts);
  }
  return BBox.combine(without_texts.length ? without_texts : all);
}

/**
 * The box the camera frames on a viewport of `viewport` CSS pixels: the
 * frame of `contentBBoxFor(layers)`, widened by as many of the texts as fit
 * while the pads (`pads`, their outlines) still span PADS_MIN_SPAN_RATIO of
 * the viewport's smaller side with their larger extent; a text that would
 * shrink them below that is left to run past the edge. Texts are taken
 * nearest first (the one that keeps the largest zoom), so one far-off text
 * never keeps out those close by. Without pads (an invalid box) the drawing
 * without texts stands for them. Hidden layers count, as for the content.
 */
export function frameWithTextsFor(layers: Iterable<FramedLayerWithTexts>, viewport: Vec2, pads: BBox): BBox {
  const read = [...layers].map((l) => ({ bbox: l.bbox, bbox_without_texts: l.bbox_without_texts, texts: l.text_bboxes }));
  let content = contentBBoxFor(read);
  const measure = hasArea(pads) ? pads : content;
  const zoomFor = (box: BBox) => {
    const frame = frameBBoxFor(box);
    return Math.min(viewport.x / frame.w, viewport.y / frame.h);
  };
  const least = PADS_MIN_SPAN_RATIO * Math.min(viewport.x, viewport.y);
  const fits = (zoom: number) => Math.max(measure.w, measure.h) * zoom >= least;
  if (!hasArea(content) || !fits(zoomFor(content))) return frameBBoxFor(content);

  let left = read.flatMap((l) => l.texts).filter(hasArea);
  while (left.length) {
    let best = -1;
    let bestZoom = 0;
    for (const [i, text] of left.entries()) {
      const zoom = zoomFor(BBox.combine([content, text]));
      if (zoom > bestZoom) [best, bestZoom] = [i, zoom];
    }
    if (best < 0 || !fits(bestZoom)) break;
    content = BBox.combine([content, left[best]!]);
    left = left.filter((_, i) => i !== best);
  }
  return frameBBoxFor(content);
}

export function frameBBoxFor(content: BBox): BBox {
  if (hasArea(content)) {
    return content.grow(FRAME_MARGIN_RATIO * Math.max(content.w, content.h));
  }
  return FALLBACK_FRAME.copy();
}

/** The zoom factor of a wheel event: a negative delta (wheel up) zooms in. */
export function wheelZoomFactor(deltaY: number, deltaMode = 0): number {
  const pixels = deltaMode === 1 ? deltaY * WHEEL_LINE_PIXELS : deltaY;
  return Math.exp(-pixels * WHEEL_ZOOM_PER_PIXEL);
}

/** Zooms by `factor`, within the limits around `fitZoom`, keeping the world point under `screenPt` in place. */
export function zoomAt(camera: Camera2, screenPt: Vec2, factor: number, fitZoom: number): void {
  const target = Math.min(Math.max(camera.zoom * factor, fitZoom * ZOOM_OUT_LIMIT), fitZoom * ZOOM_IN_LIMIT);
  if (target === camera.zoom) return;
  const before = camera.screen_to_world(screenPt);
  camera.zoom = target;
  const after = camera.screen_to_world(screenPt);
  camera.center = camera.center.add(before.sub(after));
}

/** Moves the view so that the content under `from` follows the pointer to `to`. */
export function panBy(camera: Camera2, from: Vec2, to: Vec2): void {
  const delta = camera.screen_to_world(to).sub(camera.screen_to_world(from));
  camera.center = camera.center.sub(delta);
}
