// Pins of a placed symbol: the stem with its decoration on the pin layer in
// the theme's pin colour, the name and number on the foreground layer in the
// pin name and pin number colours.
// World millimetres, y down; the offsets are given for a pin pointing right
// and turned for the other three orientations.
import type { Color } from "../../../base/color.ts";
import { Matrix3 } from "../../../base/math/matrix3.ts";
import { Angle } from "../../../base/math/angle.ts";
import { Vec2 } from "../../../base/math/vec2.ts";
import type { Effects } from "../../../kicad/common.ts";
import { PinInstance, type PinDefinition } from "../../../kicad/index.ts";
import { EDAText, TEXT_UNITS_PER_MM } from "../../../kicad/text/eda-text.ts";
import type { HAlign, VAlign } from "../../../kicad/text/font.ts";
import { StrokeFont } from "../../../kicad/text/stroke-font.ts";
import type { Renderer } from "../../../graphics/renderer.ts";
import type { ViewLayer } from "../../base/view-layers.ts";
import { LayerNames } from "../layers.ts";
import { SchematicItemPainter } from "./base.ts";

export type PinOrientation = "right" | "up" | "left" | "down";

const ORIENTATIONS: Record<number, PinOrientation> = { 0: "right", 90: "up", 180: "left", 270: "down" };

/** Symbol decoration radius and size, no-connect cross half size, line width and text margin (mm). */
export const PIN_RADIUS = 0.635;
export const PIN_DECORATION = 1.27;
export const NO_CONNECT_HALF = 0.381;
export const PIN_LINE_WIDTH = 0.1524;
export const PIN_TEXT_MARGIN = 0.1016;
export const DEFAULT_PIN_NAME_OFFSET = 0.508;

export interface PinGeometry {
  /** The connection point. */
  position: Vec2;
  /** The end at the body. */
  p0: Vec2;
  /** Unit vector from p0 towards the position. */
  dir: Vec2;
  orientation: PinOrientation;
}

export function pin_geometry(position: Vec2, length: number, orientation: PinOrientation): PinGeometry {
  const step = { right: new Vec2(length, 0), left: new Vec2(-length, 0), up: new Vec2(0, -length), down: new Vec2(0, length) }[
    orientation
  ];
  const p0 = position.add(step);
  const dir = length ? position.sub(p0).normalize() : { right: new Vec2(-1, 0), left: new Vec2(1, 0), up: new Vec2(0, 1), down: new Vec2(0, -1) }[orientation];
  return { position, p0, dir, orientation };
}

/** The stem and decoration of one pin, drawn as lines with the state's width and colour. */
export const PinShapeInternals = {
  draw(gfx: Renderer, electrical_type: string | undefined, shape: string | undefined, g: PinGeometry): void {
    const { position, p0, dir } = g;
    const r = PIN_RADIUS;
    const d = PIN_DECORATION;
    const line = (...points: Vec2[]) => gfx.line(points);
    const v = (x: number, y: number) => new Vec2(x, y);
    const horizontal = dir.y === 0;
    const stem = () => line(p0, position);
    const clock = () =>
      horizontal
        ? line(p0.add(v(0, r)), p0.add(v(-dir.x * r, 0)), p0.add(v(0, -r)))
        : line(p0.add(v(r, 0)), p0.add(v(0, -dir.y * r)), p0.add(v(-r, 0)));
    const low_in = () =>
      horizontal
        ? line(p0.add(v(dir.x * d, 0)), p0.add(v(dir.x * d, -d)), p0)
        : line(p0.add(v(0, dir.y * d)), p0.add(v(-d, dir.y * d)), p0);

    if (electrical_type === "no_connect") {
      stem();
      const c = NO_CONNECT_HALF;
      line(position.add(v(-c, -c)), position.add(v(c, c)));
      line(position.add(v(c, -c)), position.add(v(-c, c)));
      return;
    }
    switch (shape) {
      case "line":
        stem();
        break;
      case "inverted":
      case "inverted_clock":
        gfx.arc(p0.add(dir.multiply(r)), r);
        line(p0.add(dir.multiply(d)), position);
        if (shape === "inverted_clock") clock();
        break;
      case "clock":
        stem();
        clock();
        break;
      case "clock_low":
      case "edge_clock_high":
        stem();
        clock();
        low_in();
        break;
      case "input_low":
        stem();
        low_in();
        break;
      case "output_low":
        stem();
        if (horizontal) line(p0.sub(v(0, d)), p0.add(v(dir.x * d, 0)));
        else line(p0.sub(v(d, 0)), p0.add(v(0, dir.y * d)));
        break;
      case "non_logic": {
        stem();
        const a = v(dir.x + dir.y, dir.y - dir.x).multiply(r);
        const b = v(dir.x - dir.y, dir.y + dir.x).multiply(r);
        line(p0.sub(a), p0.add(a));
        line(p0.sub(b), p0.add(b));
        break;
      }
    }
  },
};

export interface PinLabelPlacement {
  offset: Vec2;
  h_align: HAlign;
  v_align: VAlign;
}

/**
 * Where a pin's name and number go, relative to its connection point (mm).
 * The number sits above the stem, and gives that place up to the name only
 * when the name is drawn beside the pin (no name offset) and shown at all:
 * a hidden, empty or "~" name leaves the number above, as KiCad 9 plots it.
 */
export const PinLabelInternals = {
  place(
    length: number,
    name_offset: number,
    text_thickness: number,
    orientation: PinOrientation,
    name_shown = true,
  ): { name: PinLabelPlacement; number: PinLabelPlacement } {
    const above = PIN_TEXT_MARGIN + PIN_LINE_WIDTH / 2 + text_thickness / 2;
    const over_stem: PinLabelPlacement = { offset: new Vec2(length / 2, -above), h_align: "center", v_align: "bottom" };
    let name: PinLabelPlacement;
    let number: PinLabelPlacement;
    if (name_offset > 0) {
      name = { offset: new Vec2(name_offset + length, 0), h_align: "left", v_align: "center" };
      number = over_stem;
    } else {
      name = over_stem;
      number = name_shown ? { offset: new Vec2(length / 2, above), h_align: "center", v_align: "top" } : over_stem;
    }
    const orient = (p: PinLabelPlacement): PinLabelPlacement => {
      const { x, y } = p.offset;
      const flip = (h: HAlign): HAlign => (h === "left" ? "right" : h);
      switch (orientation) {
        case "left":
          return { ...p, offset: new Vec2(-x, y), h_align: flip(p.h_align) };
        case "up":
          return { ...p, offset: new Vec2(y, -x) };
        case "down":
          return { ...p, offset: new Vec2(y, x), h_align: flip(p.h_align) };
        default:
          return p;
      }
    };
    return { name: orient(name), number: orient(number) };
  },
};

export class PinPainter extends SchematicItemPainter<PinInstance> {
  readonly classes = [PinInstance];
  layers_for = () => [LayerNames.symbol_pin, LayerNames.symbol_foreground, LayerNames.interactive];

  paint(layer: ViewLayer, pin: PinInstance): void {
    const def = pin.definition;
    if (def.hide) return;
    const angle = def.at?.rotation ?? 0;
    const orientation = ORIENTATIONS[angle];
    if (!orientation) throw new Error(`Unexpected pin angle ${angle}`);
    const symbol_at = this.painter.current_symbol?.at?.position ?? new Vec2(0, 0);
    const local = def.at?.position ?? new Vec2(0, 0);
    const position = new Vec2(local.x + symbol_at.x, symbol_at.y - local.y);
    const length = def.length ?? 0;
    const gfx = this.gfx;
    gfx.state.push();
    gfx.state.matrix = Matrix3.identity();
    gfx.state.stroke = this.theme.pin;
    if (layer.name === LayerNames.symbol_pin || layer.name === LayerNames.interactive) {
      PinShapeInternals.draw(gfx, def.type, def.shape, pin_geometry(position, length, orientation));
    } else if (layer.name === LayerNames.symbol_foreground) {
      this.#paint_labels(pin, def, position, length, orientation);
    }
    gfx.state.pop();
  }

  #paint_labels(pin: PinInstance, def: PinDefinition, position: Vec2, length: number, orientation: PinOrientation): void {
    const lib = this.painter.current_symbol?.lib_symbol;
    const name = pin.alternate || def.name.text;
    const number = def.number.text;
    const hidden = (flag: boolean | undefined, text: string) => !!flag || !text || text === "~";
    const show_name = !hidden(lib?.pin_names.hide, name);
    const show_number = !hidden(lib?.pin_numbers.hide, number);
    const text_thickness = def.number.effects.font.thickness || PIN_LINE_WIDTH;
    const name_offset = lib?.pin_names.offset ?? DEFAULT_PIN_NAME_OFFSET;
    const place = PinLabelInternals.place(length, name_offset, text_thickness, orientation, show_name);
    const angle = orientation === "up" || orientation === "down" ? 90 : 0;
    const draw = (text: string, effects: Effects, p: PinLabelPlacement, color: Color) => {
      const label = new EDAText(text);
      label.apply_effects(effects);
      label.h_align = p.h_align;
      label.v_align = p.v_align;
      label.attributes.color = color;
      label.text_angle = Angle.from_degrees(angle);
      StrokeFont.default().draw(this.gfx, label.shown_text, position.add(p.offset).multiply(TEXT_UNITS_PER_MM), label.attributes);
    };
    if (show_name) draw(name, def.name.effects, place.name, this.theme.pin_name);
    if (show_number) draw(number, def.number.effects, place.number, this.theme.pin_number);
  }
}
