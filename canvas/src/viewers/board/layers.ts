// The board layer set: the physical layers a board declares plus the
// virtual layers of pads, holes, net names, zones and vias, front to back,
// with their colours from the board theme and the visibility rules that tie
// pads and holes to the copper layers.
import { Color } from "../../base/color.ts";
import type { KicadPCB } from "../../kicad/board.ts";
import type { BoardTheme } from "../../themes/theme.ts";
import { ViewLayer, ViewLayerSet } from "../base/view-layers.ts";

const inner = (prefix: string, count: number, suffix: string) =>
  Array.from({ length: count }, (_, i) => `${prefix}${i + 1}${suffix}`);

/** Every board view layer name, front to back. */
export const LayerNames: readonly string[] = Object.freeze([
  "Dwgs.User",
  "Cmts.User",
  "Eco1.User",
  "Eco2.User",
  "Edge.Cuts",
  "Margin",
  ...inner("User.", 9, ""),
  ":Anchors",
  ":NonPlatedHoles",
  ":Via:Holes",
  ":Pad:Holes:NetName",
  ":Pad:Holes",
  ":Pad:HoleWalls",
  ":Via:HoleWalls",
  ":Pads:Front:NetName",
  ":Pads:Front",
  "F.Cu",
  "F.Mask",
  "F.SilkS",
  "F.Adhes",
  "F.Paste",
  "F.CrtYd",
  "F.Fab",
  ...inner("In", 30, ".Cu"),
  ":Pads:Back:NetName",
  ":Pads:Back",
  "B.Cu",
  "B.Mask",
  "B.SilkS",
  "B.Adhes",
  "B.Paste",
  "B.CrtYd",
  "B.Fab",
  ":DrawingSheet",
  ":Grid",
]);

export const CopperLayerNames: readonly string[] = Object.freeze(["F.Cu", ...inner("In", 30, ".Cu"), "B.Cu"]);

export const HoleLayerNames: readonly string[] = Object.freeze([
  ":NonPlatedHoles",
  ":Via:Holes",
  ":Pad:Holes",
  ":Pad:HoleWalls",
  ":Via:HoleWalls",
]);

export const NetNameLayerNames: readonly string[] = Object.freeze([
  ":Pads:Front:NetName",
  ":Pads:Back:NetName",
  ":Pad:Holes:NetName",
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
  ":DrawingSheet": (t) => t.worksheet,
  ":Pads:Front": (t) => t.copper.f,
  ":Pads:Back": (t) => t.copper.b,
  ":NonPlatedHoles": (t) => t.non_plated_hole,
  ":Via:Holes": (t) => t.via_hole,
  ":Via:HoleWalls": (t) => t.via_through,
  // A hole shows the board background.
  ":Pad:Holes": (t) => t.background,
  ":Pad:HoleWalls": (t) => t.pad_through_hole,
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
      } else if (name === ":Pads:Front" || name === ":Pads:Front:NetName") {
        visible = visible_with("F.Cu");
        interactive = true;
      } else if (name === ":Pads:Back" || name === ":Pads:Back:NetName") {
        visible = visible_with("B.Cu");
        interactive = true;
      } else if (name === ":Pad:Holes:NetName") {
        visible = visible_with(":Pad:Holes");
        interactive = true;
      } else if (is_copper(name)) {
        interactive = true;
        const with_copper = visible_with(name);
        layers.push(
          new ViewLayer(this, virtual_layer_for(name, "BBViaHoles"), {
            visible: with_copper,
            color: this.color_for(":Via:Holes"),
          }),
          new ViewLayer(this, virtual_layer_for(name, "BBViaHoleWalls"), {
            visible: with_copper,
            color: this.color_for(":Via:HoleWalls"),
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
