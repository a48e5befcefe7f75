// The view camera: a viewport in CSS pixels showing the world around
// `center` at `zoom` CSS pixels per millimetre. No rotation, no mirroring.
import { BBox } from "./bbox.ts";
import { Matrix3 } from "./matrix3.ts";
import { Vec2 } from "./vec2.ts";

export class Camera2 {
  constructor(
    public viewport_size: Vec2 = new Vec2(0, 0),
    public center: Vec2 = new Vec2(0, 0),
    public zoom = 1,
  ) {}

  /** World to screen: p ↦ zoom·(p − center) + viewport/2. */
  get matrix(): Matrix3 {
    return Matrix3.identity()
      .translate_self(
        this.viewport_size.x / 2 - this.zoom * this.center.x,
        this.viewport_size.y / 2 - this.zoom * this.center.y,
      )
      .scale_self(this.zoom, this.zoom);
  }

  /** The world box the viewport shows. */
  get bbox(): BBox {
    const w = this.viewport_size.x / this.zoom;
    const h = this.viewport_size.y / this.zoom;
    return new BBox(this.center.x - w / 2, this.center.y - h / 2, w, h);
  }

  /** Frames a box: the largest zoom that shows all of it, centred. */
  set bbox(box: BBox) {
    this.zoom = Math.min(this.viewport_size.x / box.w, this.viewport_size.y / box.h);
    this.center = box.center;
  }

  screen_to_world(v: Vec2): Vec2 {
    return this.matrix.inverse().transform(v);
  }

  world_to_screen(v: Vec2): Vec2 {
    return this.matrix.transform(v);
  }
}
