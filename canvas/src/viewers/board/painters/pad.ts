// Pads: copper shapes, holes and slots, custom primitives, and the pad
// number and net name on the net-name layers. Lengths in millimetres, in
// the pad's own frame (the pad's matrix goes inside the footprint's).
import { warn } from "../../../base/log.ts";
import { Angle } from "../../../base/math/angle.ts";
import { Matrix3 } from "../../../base/math/matrix3.ts";
import { Vec2 } from "../../../base/math/vec2.ts";
import type { Pad } from "../../../kicad/board/index.ts";
import { board_items as B } from "../../../kicad/index.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { NetNameLayerNames, VirtualLayerNames as V } from "../layers.ts";
import { NetNameItemPainter } from "./base.ts";
import { chamfered_rect_outline, has_chamfer } from "./chamfered-rect.ts";

/** Pad layer names that stand for view layers. */
const LAYER_MAP: Record<string, string[]> = {
  "*.Cu": [V.pads_front, V.pads_back],
  "F.Cu": [V.pads_front],
  "B.Cu": [V.pads_back],
  "*.Mask": ["F.Mask", "B.Mask"],
  "*.Paste": ["F.Paste", "B.Paste"],
};

const HOLE_LAYERS: readonly string[] = [V.pad_holes, V.non_plated_holes];

/** The pad's placement inside its footprint's: its position and its own angle. */
export function pad_matrix(pad: Pad): Matrix3 {
  // File pad angles include the footprint's rotation, which the footprint's matrix already applies.
  return Matrix3.translation(pad.at?.position.x ?? 0, pad.at?.position.y ?? 0)
    .rotate_self(Angle.from_degrees(-(pad.parent?.at?.rotation ?? 0)))
    .rotate_self(Angle.from_degrees(pad.at?.rotation ?? 0));
}

export class PadPainter extends NetNameItemPainter<Pad> {
  readonly classes = [B.Pad];

  layers_for(pad: Pad): string[] {
    const layers: string[] = [];
    for (const name of pad.layers ?? []) if (name !== undefined) layers.push(...(LAYER_MAP[name] ?? [name]));
    switch (pad.type) {
      case "thru_hole":
        layers.push(V.pad_hole_walls, V.pad_holes_net_name, V.pad_holes);
        break;
      case "np_thru_hole":
        layers.push(V.non_plated_holes);
        break;
      case "smd":
        if (layers.includes(V.pads_front)) layers.push(V.pads_front_net_name);
        else if (layers.includes(V.pads_back)) layers.push(V.pads_back_net_name);
        break;
      case "connect":
        break;
      default:
        warn(`Unhandled pad type "${pad.type}"`);
    }
    return layers;
  }

  paint(layer: ViewLayer, pad: Pad): void {
    const fp_angle = pad.parent?.at?.rotation ?? 0;
    const pad_angle = pad.at?.rotation ?? 0;
    const gfx = this.gfx;
    gfx.state.push();
    gfx.state.multiply(pad_matrix(pad));
    if (NetNameLayerNames.includes(layer.name)) this.#paint_net_name(layer, pad, fp_angle, pad_angle);
    else if (HOLE_LAYERS.includes(layer.name)) this.#paint_hole(layer, pad);
    else this.#paint_copper(layer, pad);
    gfx.state.pop();
  }

  #paint_net_name(layer: ViewLayer, pad: Pad, fp_angle: number, pad_angle: number): void {
    const netname = this.displayed_netname(pad.netname, pad.pintype);
    const number = pad.number ?? "";
    let size = pad.size ?? new Vec2(0, 0);
    if (fp_angle % 180 !== 0) size = new Vec2(size.y, size.x);
    let max_width = size.x;
    let max_font = size.y;
    let text_angle = -fp_angle;
    if (size.x < 0.95 * size.y) {
      text_angle += 90;
      max_width = size.y;
      max_font = size.x;
    }
    max_font = Math.min(max_font, 10);
    while (pad_angle + text_angle > 90) text_angle -= 180;
    while (pad_angle + text_angle <= -90) text_angle += 180;

    let number_offset = 0;
    let net_offset = 0;
    if (netname && number) {
      // Both share the pad; 3 reads better than KiCad's 2.5.
      max_font /= 3;
      net_offset = max_font / 1.4;
      number_offset = max_font / 1.7;
    }
    const offset = pad.drill?.offset ?? new Vec2(0, 0);
    this.gfx.state.multiply(Matrix3.translation(offset.x, offset.y).rotate_self(Angle.from_degrees(text_angle)));
    if (number) this.draw_net_name(number, new Vec2(0, -number_offset), max_width, max_font, layer.color);
    if (netname) this.draw_net_name(netname, new Vec2(0, net_offset), max_width, max_font, layer.color);
  }

  #paint_hole(layer: ViewLayer, pad: Pad): void {
    const drill = pad.drill;
    if (!drill || !drill.diameter) return;
    if (!drill.oval) {
      this.gfx.circle(new Vec2(0, 0), drill.diameter / 2, layer.color);
      return;
    }
    const half = new Vec2(drill.diameter / 2, (drill.width || drill.diameter) / 2);
    const h = Math.min(half.x, half.y);
    const l = new Vec2(half.x - h, half.y - h);
    const c = drill.offset;
    // Round caps make the line a slot.
    this.gfx.line([c.sub(l), c.add(l)], 2 * h, layer.color);
  }

  #paint_copper(layer: ViewLayer, pad: Pad): void {
    const gfx = this.gfx;
    const color = layer.color;
    const shape = pad.shape === "custom" && pad.options?.anchor ? pad.options.anchor : pad.shape;
    const offset = pad.drill?.offset ?? new Vec2(0, 0);
    // The copper sits at the offset from the hole.
    gfx.state.multiply(Matrix3.translation(offset.x, offset.y));
    const size = pad.size ?? new Vec2(0, 0);
    switch (shape) {
      case "circle":
        gfx.circle(new Vec2(0, 0), size.x / 2, color);
        break;
      case "rect": {
        const [x, y] = [size.x / 2, size.y / 2];
        gfx.polygon([new Vec2(-x, -y), new Vec2(x, -y), new Vec2(x, y), new Vec2(-x, y)], color);
        break;
      }
      case "roundrect":
      case "trapezoid": {
        if (shape === "roundrect" && has_chamfer(pad.chamfer_ratio, pad.chamfer)) {
          // Chamfered corners are cut straight, so the outline is drawn as it is.
          gfx.polygon(chamfered_rect_outline(size, pad.roundrect_rratio ?? 0, pad.chamfer_ratio!, pad.chamfer!), color);
          break;
        }
        const r = Math.min(size.x, size.y) * (pad.roundrect_rratio ?? 0);
        const half = new Vec2(size.x / 2 - r, size.y / 2 - r);
        const d = (pad.rect_delta ?? new Vec2(0, 0)).multiply(0.5);
        const corners = [
          new Vec2(-half.x - d.y, half.y + d.x),
          new Vec2(half.x + d.y, half.y - d.x),
          new Vec2(half.x - d.y, -half.y + d.x),
          new Vec2(-half.x + d.y, -half.y - d.x),
        ];
        gfx.polygon(corners, color);
        // Round joins as wide as twice the radius give the rounded corners.
        gfx.line([...corners, corners[0]], 2 * r, color);
        break;
      }
      case "oval": {
        const h = Math.min(size.x, size.y) / 2;
        const l = new Vec2(size.x / 2 - h, size.y / 2 - h);
        if (l.x === 0 && l.y === 0) gfx.circle(new Vec2(0, 0), h, color);
        else gfx.line([l.multiply(-1), l], 2 * h, color);
        break;
      }
      default:
        warn(`Unknown pad shape "${pad.shape}"`);
    }
    if (pad.shape === "custom") {
      for (const primitive of pad.primitives ?? []) this.view_painter.paint_item(layer, primitive);
    }
  }
}
