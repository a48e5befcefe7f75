// Painters of a placed symbol and what its library symbol holds: body
// graphics, body texts, the drawings of the current unit and the fields.
// Library coordinates count y upwards; the symbol's matrix flips them into
// the world (y down) for graphics, while texts and fields are placed in
// world text units by their records.
import { Color } from "../../../base/color.ts";
import { Arc as MathArc } from "../../../base/math/arc.ts";
import { Angle } from "../../../base/math/angle.ts";
import { Matrix3 } from "../../../base/math/matrix3.ts";
import { Vec2 } from "../../../base/math/vec2.ts";
import { lib_items as L, type Property, type SchematicSymbol } from "../../../kicad/index.ts";
import { TEXT_UNITS_PER_MM } from "../../../kicad/text/eda-text.ts";
import { LibText } from "../../../kicad/text/lib-text.ts";
import { SchField } from "../../../kicad/text/sch-field.ts";
import { StrokeFont } from "../../../kicad/text/stroke-font.ts";
import { SchematicSymbol as SchematicSymbolClass } from "../../../kicad/schematic.ts";
import { StrokePainter } from "../../base/painter.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { LayerNames } from "../layers.ts";
import { SYMBOL_BODY_LAYERS, SchematicItemPainter } from "./base.ts";

export class RectanglePainter extends SchematicItemPainter<L.Rectangle> {
  readonly classes = [L.Rectangle];
  layers_for = () => SYMBOL_BODY_LAYERS;
  paint(layer: ViewLayer, rect: L.Rectangle): void {
    const { start, end } = rect;
    const points = [start, new Vec2(end.x, start.y), end, new Vec2(start.x, end.y), start];
    const fill = this.determine_fill(layer, rect);
    if (fill) this.gfx.polygon(points, fill);
    const stroke = this.determine_stroke(layer, rect);
    if (stroke) this.gfx.line(points, stroke.width, stroke.color);
  }
}

export class PolylinePainter extends SchematicItemPainter<L.Polyline> {
  readonly classes = [L.Polyline];
  layers_for = () => SYMBOL_BODY_LAYERS;
  paint(layer: ViewLayer, poly: L.Polyline): void {
    const fill = this.determine_fill(layer, poly);
    if (fill) this.gfx.polygon(poly.pts, fill);
    const stroke = this.determine_stroke(layer, poly);
    if (stroke) {
      StrokePainter.line(poly.pts, stroke.width, poly.stroke_params, (pts) => this.gfx.line(pts, stroke.width, stroke.color));
    }
  }
}

export class CirclePainter extends SchematicItemPainter<L.Circle> {
  readonly classes = [L.Circle];
  layers_for = () => SYMBOL_BODY_LAYERS;
  paint(layer: ViewLayer, circle: L.Circle): void {
    const fill = this.determine_fill(layer, circle);
    if (fill) this.gfx.circle(circle.center, circle.radius, fill);
    const stroke = this.determine_stroke(layer, circle);
    if (stroke) this.gfx.arc(circle.center, circle.radius, undefined, undefined, stroke.width, stroke.color);
  }
}

export class ArcPainter extends SchematicItemPainter<L.Arc> {
  readonly classes = [L.Arc];
  layers_for = () => SYMBOL_BODY_LAYERS;
  paint(layer: ViewLayer, item: L.Arc): void {
    const arc = MathArc.from_three_points(item.start, item.mid, item.end);
    const fill = this.determine_fill(layer, item);
    // A pie slice: the arc's points, then its centre.
    if (fill) this.gfx.polygon(arc.straight ? arc.to_polyline() : arc.to_polygon(), fill);
    const stroke = this.determine_stroke(layer, item);
    if (stroke) this.gfx.line(arc.to_polyline(), stroke.width, stroke.color);
  }
}

export class LibTextPainter extends SchematicItemPainter<L.LibText> {
  readonly classes = [L.LibText];
  layers_for = () => SYMBOL_BODY_LAYERS;
  paint(_layer: ViewLayer, text: L.LibText): void {
    if (text.effects.hide) return;
    const shown = text.shown_text;
    if (!shown) return;
    const lib_text = new LibText(shown);
    lib_text.apply_effects(text.effects);
    lib_text.apply_at(text.at);
    // KiCad 9 draws a body text either horizontal or, at any other angle, at 90° (kicad-cli: 1, 450, 1800, 2700 tenths alike).
    if (lib_text.text_angle.degrees !== 0) lib_text.text_angle = Angle.from_degrees(90);
    const symbol = this.painter.current_symbol;
    if (symbol) lib_text.apply_symbol_transformations({ position: symbol.at?.position ?? new Vec2(0, 0) });
    lib_text.attributes.color = this.theme.component_outline;
    // Laid out at its world position with its own justification, as kicad-cli 9 plots body texts.
    const anchor = new Vec2(lib_text.text_pos.x, -lib_text.text_pos.y);
    this.gfx.state.push();
    this.gfx.state.matrix = Matrix3.identity();
    StrokeFont.default().draw(this.gfx, lib_text.shown_text, anchor, lib_text.attributes);
    this.gfx.state.pop();
  }
}

export class LibSymbolPainter extends SchematicItemPainter<L.LibSymbol> {
  readonly classes = [L.LibSymbol];
  layers_for = () => SYMBOL_BODY_LAYERS;

  /** Paints unit 0 and the current unit, skipping other body styles. */
  paint(layer: ViewLayer, symbol: L.LibSymbol, body_style: unknown = 1): void {
    if (!SYMBOL_BODY_LAYERS.includes(layer.name as (typeof SYMBOL_BODY_LAYERS)[number])) return;
    const unit = this.painter.current_symbol?.unit || 1;
    for (const u of [0, unit]) {
      for (const child of symbol.units.get(u) ?? []) {
        if (child.style > 0 && child.style !== body_style) continue;
        for (const drawing of child.drawings) this.view_painter.paint_item(layer, drawing);
      }
    }
  }
}

/** The colour of a field that has none of its own, by field name. */
const FIELD_COLORS: Record<string, "reference" | "value" | "sheet_name" | "sheet_filename"> = {
  Reference: "reference",
  Value: "value",
  "Sheet name": "sheet_name",
  "Sheet file": "sheet_filename",
};

export class PropertyPainter extends SchematicItemPainter<Property> {
  readonly classes = [L.Property];
  layers_for = () => [LayerNames.symbol_field, LayerNames.interactive];

  paint(layer: ViewLayer, property: Property): void {
    if (property.hidden) return;
    const effects = property.effects;
    if (!effects) return;
    const symbol = this.painter.current_symbol;
    let text = property.shown_text;
    if (property.name === "Reference" && symbol) text += symbol.unit_suffix;
    const transform = this.painter.current_symbol_transform;
    const field = new SchField(
      text,
      symbol && transform
        ? { position: transform.position.multiply(TEXT_UNITS_PER_MM), transform: transform.matrix, is_symbol: true }
        : undefined,
    );
    if (!field.shown_text) return;
    field.apply_effects(effects);
    if (property.at) field.apply_at(property.at);
    const font_color = effects.font.color;
    field.attributes.color = font_color.is_transparent_black
      ? (this.theme[FIELD_COLORS[property.name ?? ""] ?? "fields"] as Color)
      : font_color;
    const box = field.bounding_box;

    this.gfx.state.push();
    this.gfx.state.matrix = Matrix3.identity();
    if (layer.name === LayerNames.interactive) {
      const s = 1 / TEXT_UNITS_PER_MM;
      const corners = [box.top_left, box.top_right, box.bottom_right, box.bottom_left, box.top_left].map((p) => p.multiply(s));
      this.gfx.line(corners, 0.1, Color.white);
    } else {
      // Drawn at its position with its own justification, as kicad-cli 9 plots the fields of an unturned symbol.
      field.text_angle = field.draw_rotation;
      StrokeFont.default().draw(this.gfx, field.shown_text, field.text_pos, field.attributes);
    }
    this.gfx.state.pop();
  }
}

/** How a placed symbol maps library coordinates into the world. */
export interface SymbolTransform {
  matrix: Matrix3;
  position: Vec2;
  rotations: number;
  mirror_x: boolean;
  mirror_y: boolean;
}

/** The transform of an unrotated, unmirrored symbol: y flipped, at its position. */
export function get_symbol_transform(symbol: SchematicSymbol): SymbolTransform {
  return {
    matrix: new Matrix3([1, 0, 0, 0, -1, 0, 0, 0, 1]),
    position: symbol.at?.position ?? new Vec2(0, 0),
    rotations: 0,
    mirror_x: false,
    mirror_y: false,
  };
}

export const PLACED_SYMBOL_LAYERS = [
  LayerNames.interactive,
  LayerNames.symbol_foreground,
  LayerNames.symbol_background,
  LayerNames.symbol_field,
  LayerNames.symbol_pin,
];

export class SchematicSymbolPainter extends SchematicItemPainter<SchematicSymbol> {
  readonly classes = [SchematicSymbolClass];
  layers_for = () => PLACED_SYMBOL_LAYERS;

  paint(layer: ViewLayer, symbol: SchematicSymbol): void {
    const lib_symbol = symbol.lib_symbol;
    if (layer.name === LayerNames.interactive && lib_symbol?.power) return;
    const painter = this.painter;
    const transform = get_symbol_transform(symbol);
    painter.current_symbol = symbol;
    painter.current_symbol_transform = transform;
    try {
      if (lib_symbol) {
        this.gfx.state.push();
        // The y flip acts first: a library point (x, y) lands at (position.x + x, position.y − y).
        this.gfx.state.matrix = Matrix3.translation(transform.position.x, transform.position.y);
        this.gfx.state.multiply(transform.matrix);
        painter.paint_item(layer, lib_symbol, symbol.convert ?? 1);
        this.gfx.state.pop();
      }
      if ([LayerNames.symbol_pin, LayerNames.symbol_foreground, LayerNames.interactive].includes(layer.name as never)) {
        for (const pin of symbol.unit_pins) painter.paint_item(layer, pin);
      }
      if (layer.name === LayerNames.symbol_field || layer.name === LayerNames.interactive) {
        for (const property of symbol.properties.values()) painter.paint_item(layer, property);
      }
    } finally {
      painter.current_symbol = undefined;
      painter.current_symbol_transform = undefined;
    }
  }
}
