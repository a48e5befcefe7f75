// The last full picture of a preview view, moved with the camera while the
// view is in motion (a drag, a burst of wheel steps) for drawings whose full
// replay costs most of a frame: such a frame copies one bitmap, shifted and
// scaled as the camera moved since the picture was drawn (0.6 to 2.5 ms in
// chromium, where the largest footprints replay in 10 to 15). The view
// redraws in full once the motion rests or the drag ends, so the picture at
// rest is the one a replay gives; in motion, what lay outside the last
// picture shows the background and zooming in magnifies its pixels.
// The view owns the timing; this module owns the copy and its placement.
import type { Camera2 } from "../../../base/math/camera2.ts";
import type { Vec2 } from "../../../base/math/vec2.ts";
import type { Canvas2DRenderer } from "../../../graphics/canvas2d.ts";

/**
 * From this replay cost of its last full frame (Canvas2DRenderer's
 * `replay_cost`, about 2 µs a unit in chromium's software canvas), a view
 * moves that picture in motion instead of replaying. At the fitted zoom the
 * 484-pad BGA (1,548 shapes, 5 to 6 ms) replays and the 1,023-pad one
 * (3,164, 7 to 8 ms, with peaks past 16 ms) moves its picture; the largest
 * symbol replays (2,701 thin strokes, 3 ms) and moves its picture once its
 * strokes are wider than a pixel (1,473 of them, 10 ms).
 */
export const MOVING_PICTURE_MIN_COST = 3000;
/** Motion has rested once no input came for this long (ms); the view then redraws in full. */
export const MOTION_REST_MS = 100;

/** A camera's zoom (CSS pixels per mm), centre (mm) and viewport (CSS pixels). */
type CameraState = { zoom: number; center: Vec2; viewport_size: Vec2 };

/**
 * How a picture drawn with camera `from` lies under camera `to`: screen
 * point q (CSS pixels) moves to scale·q + (x, y). Cameras map a world point
 * p to zoom·(p − center) + viewport/2.
 */
export function pictureShift(from: CameraState, to: CameraState): { scale: number; x: number; y: number } {
  const scale = to.zoom / from.zoom;
  const [hx, hy] = [to.viewport_size.x / 2, to.viewport_size.y / 2];
  return {
    scale,
    x: hx * (1 - scale) + to.zoom * (from.center.x - to.center.x),
    y: hy * (1 - scale) + to.zoom * (from.center.y - to.center.y),
  };
}

export class MovingPicture {
  /** The camera of the full picture on the canvas; absent while the canvas shows none. */
  #drawn: CameraState | undefined;
  /** The copy of that picture, made at the first frame of a motion. */
  #copy: HTMLCanvasElement | undefined;
  #held = false;

  constructor(readonly canvas: HTMLCanvasElement) {}

  /** True from the first moved frame until the next full picture. */
  get held(): boolean {
    return this.#held;
  }

  /** Notes that the canvas now shows a full picture drawn with `camera`; a held copy is let go. */
  drawn(camera: Camera2): void {
    this.#drawn = { zoom: camera.zoom, center: camera.center.copy(), viewport_size: camera.viewport_size.copy() };
    this.#held = false;
  }

  /**
   * Shows the last full picture where `camera` puts it, on the renderer's
   * background; copies the picture first when no copy is held. False, with
   * the canvas untouched, while it shows no full picture or no copy can be
   * made (the browser gave no 2D context): the caller then draws in full.
   */
  show(renderer: Canvas2DRenderer, camera: Camera2): boolean {
    const drawn = this.#drawn;
    const ctx = renderer.context;
    if (!drawn || !ctx) return false;
    const copy = this.#held ? this.#copy : this.#hold();
    if (!copy) return false;
    renderer.clear_canvas();
    // The device-pixel scaling set by clear_canvas, acting after the shift.
    const base = ctx.getTransform();
    const shift = pictureShift(drawn, camera);
    let [x, y] = [base.m11 * shift.x + base.m41, base.m22 * shift.y + base.m42];
    // A pan moves whole bitmap pixels, so the copy is not resampled.
    if (shift.scale === 1) [x, y] = [Math.round(x), Math.round(y)];
    ctx.save();
    ctx.setTransform(shift.scale, 0, 0, shift.scale, x, y);
    ctx.drawImage(copy, 0, 0);
    ctx.restore();
    return true;
  }

  /** The canvas copied and held; none when the copy has no 2D context. */
  #hold(): HTMLCanvasElement | undefined {
    const { width, height } = this.canvas;
    if (!this.#copy) this.#copy = document.createElement("canvas");
    const copy = this.#copy;
    if (copy.width !== width || copy.height !== height) [copy.width, copy.height] = [width, height];
    // Drawn in software like the renderer's canvas, so copying it moves no pixels to or from the GPU.
    const ctx = copy.getContext("2d", { willReadFrequently: true });
    if (!ctx) return undefined;
    ctx.drawImage(this.canvas, 0, 0);
    this.#held = true;
    return copy;
  }
}
