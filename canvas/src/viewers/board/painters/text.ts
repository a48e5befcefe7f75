// Footprint texts and footprint properties, drawn with the stroke font in
// the view layer's colour. Texts kept upright turn by half turns into
// (−90°, 90°]; stored angles include the footprint's rotation.
import { Angle } from "../../../base/math/angle.ts";
import { Matrix3 } from "../../../base/math/matrix3.ts";
import type { FpText, SymbolProperty } from "../../../kicad/board/index.ts";
import { board_items as B } from "../../../kicad/index.ts";
import { BOARD_TEXT_THICKNESS, EDAText, TEXT_UNITS_PER_MM } from "../../../kicad/text/eda-text.ts";
import { StrokeFont } from "../../../kicad/text/stroke-font.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { BoardItemPainter } from "./base.ts";

function upright(angle: Angle): Angle {
  let degrees = angle.degrees;
  while (degrees > 90) degrees -= 180;
  while (degrees <= -90) degrees += 180;
  return Angle.from_degrees(degrees);
}

export class FpTextPainter extends BoardItemPainter<FpText> {
  readonly classes = [B.FpText];
  override readonly draws_texts = true;

  layers_for(text: FpText): string[] {
    return text.hide || text.effects.hide || !text.layer?.name ? [] : [text.layer.name];
  }

  paint(layer: ViewLayer, text: FpText): void {
    if (text.hide || text.effects.hide) return;
    const shown = text.shown_text;
    if (!shown) return;
    const gfx = this.gfx;
    if (text.render_cache?.polygons.length) {
      gfx.state.push();
      gfx.state.matrix = Matrix3.identity();
      for (const poly of text.render_cache.polygons) this.view_painter.paint_item(layer, poly);
      gfx.state.pop();
      return;
    }
    const edatext = new EDAText(shown);
    edatext.apply_effects(text.effects, BOARD_TEXT_THICKNESS);
    if (text.at) edatext.apply_at(text.at);
    edatext.keep_upright = !text.at?.unlocked;
    edatext.attributes.color = layer.color;
    const fp = text.parent instanceof B.Footprint ? text.parent : undefined;
    if (fp?.at) {
      const rotated = Angle.from_degrees(fp.at.rotation).rotate_point(edatext.text_pos);
      edatext.text_pos = rotated.add(fp.at.position.multiply(TEXT_UNITS_PER_MM));
    }
    if (edatext.keep_upright) edatext.text_angle = upright(edatext.text_angle);
    gfx.state.push();
    gfx.state.matrix = Matrix3.identity();
    StrokeFont.default().draw(gfx, edatext.shown_text, edatext.text_pos, edatext.attributes);
    gfx.state.pop();
  }
}

export class PropertyTextPainter extends BoardItemPainter<SymbolProperty> {
  readonly classes = [B.SymbolProperty];
  override readonly draws_texts = true;

  layers_for(property: SymbolProperty): string[] {
    return property.layer ? [property.layer] : [];
  }

  paint(layer: ViewLayer, property: SymbolProperty): void {
    if (property.hide || property.effects.hide || !property.has_symbol_prop) return;
    const shown = property.shown_text;
    if (!shown) return;
    const edatext = new EDAText(shown);
    edatext.apply_effects(property.effects, BOARD_TEXT_THICKNESS);
    edatext.apply_at(property.at);
    edatext.attributes.color = layer.color;
    edatext.keep_upright = !property.at.unlocked;
    if (edatext.keep_upright) edatext.text_angle = upright(edatext.text_angle);
    const fp = property.parent;
    edatext.text_angle = edatext.text_angle.sub(Angle.deg_to_rad(fp?.at?.rotation ?? 0));
    const gfx = this.gfx;
    // Painted inside the footprint's matrix: the position is relative to the footprint.
    gfx.state.push();
    StrokeFont.default().draw(gfx, edatext.shown_text, edatext.text_pos, edatext.attributes);
    gfx.state.pop();
  }
}
