// Painters of board graphics: lines, rectangles, polygons, arcs and circles,
// always in the view layer's colour with the item's stroke width (mm).
import { Angle } from "../../../base/math/angle.ts";
import { Vec2 } from "../../../base/math/vec2.ts";
import { board_items as B } from "../../../kicad/index.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { GraphicItemPainter } from "./base.ts";

type Layered = { layer?: string };
const own_layer = (item: Layered) => (item.layer ? [item.layer] : []);

export class LinePainter extends GraphicItemPainter<B.Line> {
  readonly classes = [B.GrLine, B.FpLine];
  layers_for = own_layer;
  paint(layer: ViewLayer, line: B.Line): void {
    this.styled_line([line.start, line.end], line.width, line.stroke_params, layer.color);
  }
}

export class RectPainter extends GraphicItemPainter<B.Rect> {
  readonly classes = [B.GrRect, B.FpRect];
  layers_for = own_layer;
  paint(layer: ViewLayer, rect: B.Rect): void {
    const { start, end } = rect;
    const points = [start, new Vec2(end.x, start.y), end, new Vec2(start.x, end.y), start];
    this.styled_line(points, rect.width, rect.stroke_params, layer.color);
    if (this.isFillValid(rect.fill)) this.gfx.polygon(points, layer.color);
  }
}

export class PolyPainter extends GraphicItemPainter<B.Poly> {
  readonly classes = [B.Poly, B.GrPoly, B.FpPoly];
  layers_for = own_layer;
  paint(layer: ViewLayer, poly: B.Poly): void {
    const points = poly.polyline;
    if (!points.length) return;
    if (poly.width) this.styled_line([...points, points[0]], poly.width, poly.stroke_params, layer.color);
    if (this.isFillValid(poly.fill)) this.gfx.polygon(points, layer.color);
  }
}

export class ArcPainter extends GraphicItemPainter<B.Arc> {
  readonly classes = [B.GrArc, B.FpArc];
  layers_for = own_layer;
  paint(layer: ViewLayer, arc: B.Arc): void {
    this.gfx.line(arc.arc.to_polyline(), arc.width, layer.color);
  }
}

export class CirclePainter extends GraphicItemPainter<B.Circle> {
  readonly classes = [B.GrCircle, B.FpCircle];
  layers_for = own_layer;
  paint(layer: ViewLayer, circle: B.Circle): void {
    const radius = circle.end.sub(circle.center).magnitude;
    if (this.isFillValid(circle.fill)) {
      // The full stroke width rather than half of it.
      this.gfx.circle(circle.center, radius + circle.width, layer.color);
    } else {
      this.gfx.arc(circle.center, radius, new Angle(0), new Angle(Math.PI * 2), circle.width, layer.color);
    }
  }
}
