// The board layer set: the physical layers a board declares plus the
// virtual layers of pads, holes, net names, zones and vias, front to back,
// with their colours from the board theme and the visibility rules that tie
// pads and holes to the copper layers.
import { Color } from "../../base/color.ts";
import type { KicadPCB } from "../../kicad/board/index.ts";
import type { BoardTheme } from "../../themes/theme.ts";
import { ViewLayer, ViewLayerSet } from "../base/view-layers.ts";

const inner = (prefix: string, count: number, suffix: string) =>
  Array.from({ length: count }, (_, i) => `${prefix}${i + 1}${suffix}`);

/** The board's virtual layers, each named once; every other use goes through these. */
export const VirtualLayerNames = Object.freeze({
  anchors: ":Anchors",
  non_plated_holes: ":NonPlatedHoles",
  via_holes: ":Via:Holes",
  pad_holes_net_name: ":Pad:Holes:NetName",
  pad_holes: ":Pad:Holes",
  pad_hole_walls: ":Pad:HoleWalls",
  via_hole_walls: ":Via:HoleWalls",
  pads_front_net_name: ":Pads:Front:NetName",
  pads_front: ":Pads:Front",
  pads_back_net_name: ":Pads:Back:NetName",
  pads_back: ":Pads:Back",
  drawing_sheet: ":DrawingSheet",
  grid: ":Grid",
} as const);

const V = VirtualLayerNames;

/**
 * Every board view layer name, front to back, stacked as KiCad draws a
 * footprint: on each side the fabrication, courtyard, adhesive, silkscreen,
 * paste and mask layers lie over the copper and its pads (so paste openings
 * and fabrication texts show on a pad), the pad numbers over them all, the
 * holes over both sides, and the outline and user layers on top.
 */
export const LayerNames: readonly string[] = Object.freeze([
  "Edge.Cuts",
  "Margin",
  ...inner("User.", 9, ""),
  "Eco2.User",
  "Eco1.User",
  "Cmts.User",
  "Dwgs.User",
  V.anchors,
  V.non_plated_holes,
  V.via_holes,
  V.pad_holes_net_name,
  V.pad_holes,
  V.pad_hole_walls,
  V.via_hole_walls,
  V.pads_front_net_name,
  "F.Fab",
  "F.CrtYd",
  "F.Adhes",
  "F.SilkS",
  "F.Paste",
  "F.Mask",
  V.pads_front,
  "F.Cu",
  ...inner("In", 30, ".Cu"),
  V.pads_back_net_name,
  "B.Fab",
  "B.CrtYd",
  "B.Adhes",
  "B.SilkS",
  "B.Paste",
  "B.Mask",
  V.pads_back,
  "B.Cu",
  V.drawing_sheet,
  V.grid,
]);

export const CopperLayerNames: readonly string[] = Object.freeze(["F.Cu", ...inner("In", 30, ".Cu"), "B.Cu"]);

export const HoleLayerNames: readonly string[] = Object.freeze([
  V.non_plated_holes,
  V.via_holes,
  V.pad_holes,
  V.pad_hole_walls,
  V.via_hole_walls,
]);

export const NetNameLayerNames: readonly string[] = Object.freeze([
  V.pads_front_net_name,
  V.pads_back_net_name,
  V.pad_holes_net_name,
]);

export type CopperVirtualKind = "BBViaHoles" | "BBViaHoleWalls" | "Zones";

export function virtual_layer_for(copper_layer: string, kind: CopperVirtualKind): string {
  return `:${copper_layer}:${kind}`;
}

export function is_virtual(name: string): boolean {
  return name.startsWith(":");
}

export function is_copper(name: string): boolean {
  return name.endsWith(".Cu");
}

/** Theme entries of virtual layers by name; the net-name layers are fixed white at 0.8. */
const VIRTUAL_COLORS: Record<string, (theme: BoardTheme) => Color | undefined> = {
  [V.drawing_sheet]: (t) => t.worksheet,
  [V.pads_front]: (t) => t.copper.f,
  [V.pads_back]: (t) => t.copper.b,
  [V.non_plated_holes]: (t) => t.non_plated_hole,
  [V.via_holes]: (t) => t.via_hole,
  [V.via_hole_walls]: (t) => t.via_through,
  // A hole shows the board background.
  [V.pad_holes]: (t) => t.background,
  [V.pad_hole_walls]: (t) => t.pad_through_hole,
};

/**
 * The theme member of a layer name, without fallback: the first "." becomes
 * "_" and the name is lower-cased; "x_cu" names the copper entry x.
 */
export function theme_color_for(theme: BoardTheme, name: string): Color | undefined {
  const key = name.replace(".", "_").toLowerCase();
  if (key.endsWith("_cu")) return theme.copper[key.slice(0, -3)];
  const value = theme[key];
  return value instanceof Color ? value : undefined;
}

export class LayerSet extends ViewLayerSet {
  constructor(
    public readonly board: KicadPCB,
    public readonly theme: BoardTheme,
  ) {
    super();
    const declared = new Set(board.layers.map((l) => l.canonical_name));
    const layers: ViewLayer[] = [];
    const visible_with = (name: string) => () => this.by_name(name)?.visible ?? false;
    const any_copper = () => this.is_any_copper_layer_visible();

    for (const name of LayerNames) {
      if (!is_virtual(name) && !declared.has(name)) continue;
      let visible: boolean | (() => boolean) = true;
      let interactive = false;
      if (HoleLayerNames.includes(name)) {
        visible = any_copper;
        interactive = true;
      } else if (name === V.pads_front || name === V.pads_front_net_name) {
        visible = visible_with("F.Cu");
        interactive = true;
      } else if (name === V.pads_back || name === V.pads_back_net_name) {
        visible = visible_with("B.Cu");
        interactive = true;
      } else if (name === V.pad_holes_net_name) {
        visible = visible_with(V.pad_holes);
        interactive = true;
      } else if (is_copper(name)) {
        interactive = true;
        const with_copper = visible_with(name);
        layers.push(
          new ViewLayer(this, virtual_layer_for(name, "BBViaHoles"), {
            visible: with_copper,
            color: this.color_for(V.via_holes),
          }),
          new ViewLayer(this, virtual_layer_for(name, "BBViaHoleWalls"), {
            visible: with_copper,
            color: this.color_for(V.via_hole_walls),
          }),
          new ViewLayer(this, virtual_layer_for(name, "Zones"), { visible: with_copper, color: this.color_for(name) }),
        );
      }
      layers.push(new ViewLayer(this, name, { visible, interactive, color: this.color_for(name) }));
    }
    this.add(...layers);
  }

  /** The colour of a view layer by name; white when the theme has no entry. */
  color_for(name: string): Color {
    if (NetNameLayerNames.includes(name)) return Color.white.with_alpha(0.8);
    const virtual = VIRTUAL_COLORS[name];
    const color = virtual ? virtual(this.theme) : theme_color_for(this.theme, name);
    return color ?? Color.white;
  }

  is_any_copper_layer_visible(): boolean {
    return CopperLayerNames.some((name) => this.by_name(name)?.visible === true);
  }
}
