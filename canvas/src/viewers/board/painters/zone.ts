// Zones: the filled polygons on their copper zone layers (or other layers),
// each stroked with the zone's minimum thickness as KiCad strokes fills.
import type { Zone } from "../../../kicad/board/index.ts";
import { board_items as B } from "../../../kicad/index.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { is_copper, virtual_layer_for } from "../layers.ts";
import { BoardItemPainter } from "./base.ts";

export class ZonePainter extends BoardItemPainter<Zone> {
  readonly classes = [B.Zone];

  layers_for(zone: Zone): string[] {
    // A number among the layers reads as undefined and names no layer.
    let names = (zone.layers?.length ? zone.layers : zone.layer ? [zone.layer] : []).filter((n) => n !== undefined);
    if (names[0] === "F&B.Cu") names = ["F.Cu", "B.Cu"];
    return names.map((n) => (is_copper(n) ? virtual_layer_for(n, "Zones") : n));
  }

  paint(layer: ViewLayer, zone: Zone): void {
    if (!zone.filled_polygons?.length) return;
    const overlay = layer.layer_set?.overlay === layer;
    const thickness = zone.min_thickness ?? 0;
    for (const poly of zone.filled_polygons) {
      if (!overlay && !(poly.layer && layer.name.includes(poly.layer))) continue;
      const points = poly.polyline;
      this.gfx.polygon(points, layer.color);
      if (thickness > 0 && points.length > 2) this.gfx.line([...points, points[0]], thickness, layer.color);
    }
  }
}
