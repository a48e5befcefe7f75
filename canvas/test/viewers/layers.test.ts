// The board and schematic layer sets: construction order, visibility rules
// and colours, and the theme's colours readable and told apart.
import { describe, expect, test } from "vitest";
import { Color } from "../../src/base/color.ts";
import theme from "../../src/themes/kicad-default.ts";
import type { BoardTheme } from "../../src/themes/theme.ts";
import { defaultBoardRenderSettings } from "../../src/v2/view/board/render-settings.ts";
import { defaultSchRenderSettings } from "../../src/v2/view/sch/render-settings.ts";
import { LayerSet as BoardLayerSet } from "../../src/viewers/board/layers.ts";
import { LayerSet as SchematicLayerSet } from "../../src/viewers/schematic/layers.ts";
import { boardWithLayers, previewBoard } from "../support/preview-board.ts";

const names = (layers: Iterable<{ name: string }>) => [...layers].map((l) => l.name);

describe("board layer set", () => {
  test("the preview board's display order: KiCad's stack, each side's copper under its other layers", () => {
    const set = new BoardLayerSet(previewBoard(), theme.board);
    expect(names(set.in_display_order())).toEqual([
      ":Grid", ":DrawingSheet", "B.Cu", ":B.Cu:Zones", ":B.Cu:BBViaHoleWalls", ":B.Cu:BBViaHoles", ":Pads:Back",
      "B.Mask", "B.Paste", "B.SilkS", "B.Adhes", "B.CrtYd", "B.Fab", ":Pads:Back:NetName",
      "F.Cu", ":F.Cu:Zones", ":F.Cu:BBViaHoleWalls", ":F.Cu:BBViaHoles", ":Pads:Front",
      "F.Mask", "F.Paste", "F.SilkS", "F.Adhes", "F.CrtYd", "F.Fab", ":Pads:Front:NetName", ":Via:HoleWalls",
      ":Pad:HoleWalls", ":Pad:Holes", ":Pad:Holes:NetName", ":Via:Holes", ":NonPlatedHoles", ":Anchors",
      "Dwgs.User", "Cmts.User", "Eco1.User", "Eco2.User", "Margin", "Edge.Cuts", ":Overlay",
    ]);
  });

  test("inner copper layers lie between the back and the front, In1.Cu nearest the front", () => {
    const set = new BoardLayerSet(boardWithLayers("F.Cu", "In1.Cu", "In30.Cu", "B.Cu"), theme.board);
    const physical = names(set.in_display_order()).filter((n) => !n.startsWith(":"));
    expect(physical).toEqual(["B.Cu", "In30.Cu", "In1.Cu", "F.Cu"]);
    expect(set.by_name(":In1.Cu:Zones")!.color.to_css()).toBe("rgba(127, 200, 127, 1)");
  });

  test("a three-layer board gets its layers, their copper companions and every virtual layer", () => {
    const set = new BoardLayerSet(boardWithLayers("F.Cu", "B.Cu", "F.SilkS"), theme.board);
    const all = names(set.in_order());
    expect(all.filter((n) => !n.startsWith(":"))).toEqual(["F.SilkS", "F.Cu", "B.Cu"]);
    expect(all.filter((n) => n.startsWith(":F.Cu:") || n.startsWith(":B.Cu:"))).toHaveLength(6);
    expect(all).toHaveLength(3 + 6 + 13);
    expect(set.by_name("F.Mask")).toBeUndefined();
    expect(set.by_name("Dwgs.User")).toBeUndefined();
  });

  test("pads and holes follow the copper layers' visibility", () => {
    const set = new BoardLayerSet(previewBoard(), theme.board);
    const visible = (n: string) => set.by_name(n)!.visible;
    expect([visible(":Pads:Front"), visible(":Pad:Holes"), visible(":F.Cu:Zones")]).toEqual([true, true, true]);
    set.by_name("F.Cu")!.visible = false;
    expect([visible(":Pads:Front"), visible(":Pads:Front:NetName"), visible(":F.Cu:Zones"), visible(":Pads:Back")]).toEqual([
      false, false, false, true,
    ]);
    expect(visible(":Pad:Holes")).toBe(true);
    set.by_name("B.Cu")!.visible = false;
    expect([visible(":Pad:Holes"), visible(":Pad:Holes:NetName"), visible(":NonPlatedHoles")]).toEqual([false, false, false]);
    expect(set.by_name(":Pad:Holes")!.interactive).toBe(true);
    expect(set.by_name("F.SilkS")!.interactive).toBe(false);
  });

  const withInner: BoardTheme = { ...theme.board, copper: { ...theme.board.copper, in3: Color.from_css("rgb(1, 2, 3)") } };
  test.each([
    { name: "F.Cu", css: "rgba(200, 52, 52, 1)" },
    { name: "In3.Cu", css: "rgba(1, 2, 3, 1)" },
    { name: ":F.Cu:Zones", css: "rgba(200, 52, 52, 1)" },
    { name: ":Pads:Back", css: "rgba(77, 127, 196, 1)" },
    { name: ":Pads:Front:NetName", css: "rgba(255, 255, 255, 0.8)" },
    { name: ":Pad:Holes", css: "rgba(0, 16, 35, 1)" },
    { name: ":Pad:HoleWalls", css: "rgba(227, 183, 46, 1)" },
    { name: ":Via:HoleWalls", css: "rgba(236, 236, 236, 1)" },
    { name: ":NonPlatedHoles", css: "rgba(26, 196, 210, 1)" },
    { name: ":DrawingSheet", css: "rgba(200, 114, 171, 1)" },
    { name: "F.SilkS", css: "rgba(242, 237, 161, 1)" },
    { name: "F.Mask", css: "rgba(216, 100, 255, 0.4)" },
    { name: "Edge.Cuts", css: "rgba(208, 210, 205, 1)" },
    { name: "Dwgs.User", css: "rgba(194, 194, 194, 1)" },
    { name: "User.3", css: "rgba(180, 219, 210, 1)" },
    { name: ":Anchors", css: "rgba(255, 255, 255, 1)" },
    { name: ":Grid", css: "rgba(255, 255, 255, 1)" },
    { name: "In1.Cu", css: "rgba(127, 200, 127, 1)", board: theme.board },
    { name: "In7.Cu", css: "rgba(232, 178, 167, 1)", board: theme.board },
    { name: "In30.Cu", css: "rgba(242, 237, 161, 1)", board: theme.board },
  ])("the colour of $name", ({ name, css, board = withInner }) => {
    // The layer's own colour where the preview board has the layer, else color_for.
    const set = new BoardLayerSet(previewBoard(), board);
    expect((set.by_name(name)?.color ?? set.color_for(name)).to_css()).toBe(css);
  });

  test("an unpainted layer has an invalid box; dispose empties the set", () => {
    const set = new BoardLayerSet(previewBoard(), theme.board);
    expect(set.by_name("F.Cu")!.bbox.valid).toBe(false);
    set.dispose();
    expect(names(set.in_order())).toEqual([]);
    expect(set.by_name("F.Cu")).toBeUndefined();
  });
});

test("the schematic layer set", () => {
  const set = new SchematicLayerSet(theme.schematic);
  const order = names(set.in_display_order());
  expect(order).toEqual([
    ":Grid", ":DrawingSheet", ":Symbol:Background", ":Symbol:Pin", ":Bitmap", ":Notes", ":Symbol:Foreground",
    ":Wire", ":Junction", ":Label", ":Symbol:Field", ":Marks", ":Interactive", ":Overlay",
  ]);
  const interactive = [...set.in_order()].filter((l) => l.interactive).map((l) => l.name);
  expect(interactive).toEqual([":Interactive"]);
  expect(set.by_name(":Interactive")!.visible).toBe(false);
  expect(set.by_name(":DrawingSheet")!.color.to_css()).toBe("rgba(132, 0, 0, 1)");
  expect(set.by_name(":Symbol:Pin")!.color.to_css()).toBe("rgba(255, 255, 255, 1)");
});

describe("theme", () => {
  // WCAG contrast of a colour painted over the background (alpha blended), 1 (none) to 21.
  const luminance = (c: { r: number; g: number; b: number }) => {
    const lin = (v: number) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  const contrast = (c: Color, bg: Color) => {
    const over = { r: c.r * c.a + bg.r * (1 - c.a), g: c.g * c.a + bg.g * (1 - c.a), b: c.b * c.a + bg.b * (1 - c.a) };
    const [hi, lo] = [luminance(over), luminance(bg)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const colours = (record: object, prefix = ""): [string, Color][] =>
    Object.entries(record).flatMap(([k, v]): [string, Color][] =>
      v instanceof Color ? [[prefix + k, v]] : colours(v as object, `${prefix}${k}.`),
    );
  const board = Object.fromEntries(colours(theme.board));
  const schematic = Object.fromEntries(colours(theme.schematic));

  test.each(colours(theme.board).filter(([k]) => k !== "background"))("board %s stands out from the background", (_k, c) => {
    expect(contrast(c, theme.board.background)).toBeGreaterThan(1.15);
  });

  test.each(["copper.f", "copper.b", "f_silks", "b_silks", "f_fab", "b_fab", "edge_cuts", "dwgs_user", "cmts_user"])(
    "board %s, which carries texts, is readable on the background",
    (k) => {
      expect(contrast(board[k], theme.board.background)).toBeGreaterThanOrEqual(3);
    },
  );

  test("front and back layers, and holes and copper, differ in colour", () => {
    const pairs = [["copper.f", "copper.b"], ...["adhes", "paste", "silks", "mask", "crtyd", "fab"].map((n) => [`f_${n}`, `b_${n}`])];
    pairs.push(["pad_through_hole", "copper.f"], ["non_plated_hole", "pad_through_hole"], ["via_through", "via_hole"]);
    for (const [a, b] of pairs) expect(board[a].to_css(), `${a} against ${b}`).not.toBe(board[b].to_css());
  });

  test.each(colours(theme.schematic).filter(([k]) => k !== "background" && k !== "component_body"))(
    "schematic %s is readable on the background and on a symbol's body",
    (_k, c) => {
      expect(contrast(c, theme.schematic.background)).toBeGreaterThanOrEqual(4.5);
      expect(contrast(c, schematic.component_body)).toBeGreaterThanOrEqual(4.5);
    },
  );

  test("the theme's names", () => {
    expect([theme.name, theme.friendly_name]).toEqual(["kicad", "KiCad"]);
  });

  test("the shared theme cannot be changed; settings are new wrappers around it", () => {
    expect(() => {
      (theme.board.copper.f as Color).r = 0;
    }).toThrow(TypeError);
    expect(() => {
      (theme.schematic as { pin: Color }).pin = Color.white;
    }).toThrow(TypeError);
    expect(theme.board.copper.f!.r_255).toBe(200);
    const a = defaultBoardRenderSettings();
    expect(a).not.toBe(defaultBoardRenderSettings());
    expect(a.theme).toBe(theme.board);
    expect(defaultSchRenderSettings().theme).toBe(theme.schematic);
    expect(theme.board.f_mask instanceof Color && theme.board.f_mask.with_alpha(1).a).toBe(1);
  });
});
