// The bases of the board item painters: fill validity, styled lines in the
// view layer's colour, and pad numbers and net names in the stroke font.
import type { Color } from "../../../base/color.ts";
import { Vec2 } from "../../../base/math/vec2.ts";
import type { StrokeParams } from "../../../kicad/common.ts";
import { TEXT_UNITS_PER_MM } from "../../../kicad/text/eda-text.ts";
import { TextAttributes } from "../../../kicad/text/font.ts";
import { StrokeFont } from "../../../kicad/text/stroke-font.ts";
import type { BoardTheme } from "../../../themes/theme.ts";
import { ItemPainter, StrokePainter } from "../../base/painter.ts";

export abstract class BoardItemPainter<Item = any> extends ItemPainter<Item, BoardTheme> {
  /** True for a given fill other than "none" and "no". */
  isFillValid(fill: string | undefined): boolean {
    return fill !== undefined && fill !== null && fill !== "none" && fill !== "no";
  }
}

export abstract class GraphicItemPainter<Item = any> extends BoardItemPainter<Item> {
  /** A polyline in the stroke's dash style. */
  styled_line(points: Vec2[], width: number, params: StrokeParams, color: Color): void {
    StrokePainter.line(points, width, params, (pts) => this.gfx.line(pts, width, color));
  }
}

export abstract class NetNameItemPainter<Item = any> extends BoardItemPainter<Item> {
  /**
   * A pad number or net name centred on `center` (mm), sized to fit max
   * width by a budget per character (at least three) and max font, bold.
   */
  draw_net_name(text: string, center: Vec2, max_width: number, max_font: number, color: Color): void {
    const budget = max_width / Math.max([...text].length, 3);
    const size = Math.min(max_font, budget) * TEXT_UNITS_PER_MM * 0.95;
    const attributes = new TextAttributes();
    attributes.size = new Vec2(size, size);
    attributes.bold = true;
    attributes.stroke_width = size / 8;
    attributes.h_align = "center";
    attributes.v_align = "center";
    attributes.color = color;
    // Left out while too small on screen to be read.
    this.gfx.state.push();
    this.gfx.state.text_height = size / TEXT_UNITS_PER_MM;
    StrokeFont.default().draw(this.gfx, text, center.multiply(TEXT_UNITS_PER_MM), attributes);
    this.gfx.state.pop();
  }

  /** The name shown on a pad: "X" for a no-connect pin, else the last part of its net's path. */
  displayed_netname(netname: string | undefined, pintype: string | undefined): string | undefined {
    if (pintype?.includes("no_connect")) return "X";
    if (!netname) return undefined;
    return netname.split("/").at(-1);
  }
}
