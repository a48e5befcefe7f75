// How the fidelity run frames a footprint picture. The element frames a
// footprint by its items without their texts, widened by the texts that fit
// while the pads keep half the picture, so a long value may still run past
// the edge; a picture compared with KiCad's plot of a
// layer must hold that layer's whole drawing. So, before each footprint
// picture is taken, the run moves the element's camera, through the
// element's own wheel and drag handling, to the frame of every layer's
// whole drawing, texts included: the frame the element used before it left
// texts out, which keeps the figures comparable with earlier runs.
import type { Page } from "playwright-core";
import {
  type BBox,
  Camera2,
  Vec2,
  buildFootprintPreviewBoard,
  contentBBoxFor,
  frameBBoxFor,
  frameWithTextsFor,
  padsBBox,
  WHEEL_ZOOM_PER_PIXEL,
  wheelZoomFactor,
  zoomAt,
} from "@quillmar/canvas";
import { paintBoard } from "../../canvas/test/support/preview-board.ts";

export interface CanvasBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The element's frame of a footprint on a canvas of `size` CSS pixels, and the frame of the whole drawing of all its layers (mm). */
export function footprintFrames(text: string, size: Vec2): { element: BBox; whole: BBox } {
  // The recording renderer measures what the element's canvas renderer draws: both prepare shapes alike.
  const board = buildFootprintPreviewBoard(text);
  const layers = [...paintBoard(board).layers.in_display_order()];
  return {
    element: frameWithTextsFor(layers, size, padsBBox(board)),
    whole: frameBBoxFor(contentBBoxFor(layers.map((l) => ({ bbox: l.bbox, bbox_without_texts: l.bbox })))),
  };
}

const cameraOn = (box: BBox, canvas: CanvasBox) => {
  const camera = new Camera2(new Vec2(canvas.width, canvas.height), new Vec2(0, 0), 1);
  camera.bbox = box;
  return camera;
};

/** Camera moves that take the element from its own frame of the footprint to the frame of its whole drawing. */
export function frameWholeDrawing(text: string): (page: Page, canvas: CanvasBox) => Promise<void> {
  return async (page, canvas) => {
    const { element, whole } = footprintFrames(text, new Vec2(canvas.width, canvas.height));
    const camera = cameraOn(element, canvas);
    const to = cameraOn(whole, canvas);
    // Wheel events carry whole pixels and a float32 delta: zoom near the centre, then follow the
    // element's own zoom to see where its centre went.
    const at = { x: Math.round(canvas.x + canvas.width / 2), y: Math.round(canvas.y + canvas.height / 2) };
    const delta = Math.fround(Math.log(camera.zoom / to.zoom) / WHEEL_ZOOM_PER_PIXEL);
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, delta);
    zoomAt(camera, new Vec2(at.x - canvas.x, at.y - canvas.y), wheelZoomFactor(delta), camera.zoom);
    // A drag moves the content with the pointer (pointer events keep fractions of a pixel).
    const drag = camera.center.sub(to.center).multiply(camera.zoom);
    await page.mouse.down();
    await page.mouse.move(at.x + drag.x, at.y + drag.y);
    await page.mouse.up();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  };
}
