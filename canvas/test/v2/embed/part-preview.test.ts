import { describe, expect, it } from "vitest";
import { FpText } from "../../../src/kicad/board/index.ts";
import theme from "../../../src/themes/kicad-default.ts";
import {
  hiddenViewLayers,
  LAYER_LABELS,
  LAYER_UI_ORDER,
  partLayerLabel,
  swatchColorFor,
  usedBoardLayers,
} from "../../../src/v2/dialogs/ipc-wizard/layer-filter.ts";
import { buildPartPreviewDoc } from "../../../src/v2/embed/part-preview-core.ts";
import { buildFootprintPreviewBoard, wrapFootprintAsBoard } from "../../../src/v2/embed/preview-wrappers.ts";
import { symbolLib } from "../../support/preview-schematic.ts";

const mod = (head: string, body = "") => `  ${head} (version 20241229) (generator "t") (layer "F.Cu") ${body})\n`;
const rect = '(rectangle (start -1 -1) (end 1 1) (stroke (width 0.1) (type default)) (fill none))';

describe("footprint wrapper board", () => {
  it.each([
    ["a quoted name with a blank", '(footprint "Lib:My Part"', '(footprint "Lib:My Part" (at 0 0) (version'],
    ["a quoted name with an escaped quote", '(footprint "a\\"b c"', '(footprint "a\\"b c" (at 0 0) (version'],
    ["a bare name", "(footprint R_0603", "(footprint R_0603 (at 0 0) (version"],
    ["blanks inside the opening", "( footprint\n\tX", "( footprint\n\tX (at 0 0) (version"],
  ])("puts a position right behind %s", (_case, head, expected) => {
    const text = wrapFootprintAsBoard(mod(head));
    expect(text).toContain(expected);
    expect(text.endsWith("\n")).toBe(true);
    const board = buildFootprintPreviewBoard(mod(head));
    expect(board.footprints).toHaveLength(1);
    expect(board.footprints[0]!.at?.position).toMatchObject({ x: 0, y: 0 });
  });

  it("leaves a footprint that has a position unchanged", () => {
    const text = mod('(footprint "P" (at 3 4 90)');
    const wrapped = wrapFootprintAsBoard(text);
    expect(wrapped).toContain(text.trim());
    expect(wrapped.match(/\(at /g)).toHaveLength(1);
    expect(buildFootprintPreviewBoard(text).footprints[0]!.at?.position).toMatchObject({ x: 3, y: 4 });
  });

  it("declares the preview layers, so painted layers exist for the footprint", () => {
    const board = buildFootprintPreviewBoard(mod('(footprint "P"', `(fp_${rect.slice(1)}`.replace("(fp_rectangle", "(fp_rect")));
    expect(board.version).toBe(20241229);
    expect(board.layers.map((l) => l.canonical_name)).toEqual(expect.arrayContaining(["F.Cu", "B.Fab", "Edge.Cuts"]));
    expect(board.layers.find((l) => l.canonical_name === "F.SilkS")?.user_name).toBe("F.Silkscreen");
  });

  it("declares the inner copper layers the footprint uses, and only those, so their items are drawn", () => {
    const on = (layer: string) => `(fp_text user "x" (at 0 0) (layer "${layer}") (effects (font (size 1 1))))`;
    const board = buildFootprintPreviewBoard(mod('(footprint "P"', `${on("In2.Cu")} ${on("In30.Cu")} (descr "not In7.Cub")`));
    const copper = board.layers.map((l) => l.canonical_name).filter((n) => n?.endsWith(".Cu"));
    expect(copper).toEqual(["F.Cu", "In2.Cu", "In30.Cu", "B.Cu"]);
    expect(board.layers.find((l) => l.canonical_name === "In30.Cu")?.ordinal).toBe(62);
    expect(usedBoardLayers(board)).toEqual(["In2.Cu", "In30.Cu"]);
    const plain = wrapFootprintAsBoard(mod('(footprint "P"'));
    expect(plain).not.toMatch(/In\d+\.Cu/);
  });

  it.each([
    ["a text that is not a footprint", '(kicad_symbol_lib (version 20241229) (generator "t"))', /./],
    ["a syntax error", "(footprint", /./],
    ["a version outside the window", '(footprint "P" (version 20001010))', /version/],
  ])("fails on %s", (_case, text, message) => {
    expect(() => buildPartPreviewDoc("fp", text)).toThrow(message);
  });

  it("gives the wrapper error for a footprint form with a position-less header it cannot match", () => {
    // The reader accepts a header whose name is a parenthesised form; the splice needs a plain name.
    expect(() => wrapFootprintAsBoard('(footprint (version 20241229) (layer "F.Cu"))')).toThrow(
      "preview wrapper: the text does not start with a (footprint …) form — not a .kicad_mod document",
    );
  });
});

describe("symbol preview schematic", () => {
  const lib = (...symbols: string[]) =>
    `(kicad_symbol_lib (version 20231120) (generator "test") ${symbols.join(" ")})`;
  const placedIds = (text: string) => {
    const doc = buildPartPreviewDoc("sym", text);
    if (doc.kind !== "sch") throw new Error("expected a schematic");
    return { doc: doc.doc, ids: [...doc.doc.symbols.values()].map((s) => s.lib_id) };
  };

  it.each([
    ["Device:R", "Device:R"],
    ["R", "Preview:R"],
  ])("places %s under %s at the preview point", (name, id) => {
    const { doc, ids } = placedIds(lib(`(symbol "${name}" (symbol "R_0_1" ${rect}))`));
    expect(ids).toEqual([id]);
    expect(doc.lib_symbols?.symbols.map((s) => s.name)).toContain(id);
    const placed = [...doc.symbols.values()][0]!;
    expect(placed.at?.position).toMatchObject({ x: 148.59, y: 104.14 });
  });

  it("places the first symbol that does not derive from another", () => {
    const { ids } = placedIds(lib('(symbol "D" (extends "B"))', '(symbol "B" (symbol "B_0_1"))', '(symbol "C")'));
    expect(ids).toEqual(["Preview:B"]);
  });

  it("fails on a library of derived symbols only, and on any kind other than fp read as a library", () => {
    expect(() => buildPartPreviewDoc("sym", lib('(symbol "A" (extends "X"))', '(symbol "B" (extends "X"))'))).toThrow(
      "part preview: the symbol library contains no placeable (non-derived) symbol",
    );
    expect(buildPartPreviewDoc("SYM", symbolLib("")).kind).toBe("sch");
  });
});

describe("layer panel", () => {
  const layersOf = (body: string) => usedBoardLayers(buildFootprintPreviewBoard(mod('(footprint "P"', body)));
  const text = (layer: string, hide = "") =>
    `(fp_text user "X" (at 0 0) (layer "${layer}") ${hide} (effects (font (size 1 1) (thickness 0.15))))`;
  const property = (name: string, layer: string, hide = "") =>
    `(property "${name}" "V" (at 0 0) (layer "${layer}") ${hide} (effects (font (size 1 1) (thickness 0.15))))`;
  const line = (layer: string) => `(fp_line (start 0 0) (end 1 0) (stroke (width 0.1) (type solid)) (layer "${layer}"))`;

  it.each([
    [
      "a through-hole pad expands to both sides, in panel order",
      '(pad "1" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.8) (layers "*.Cu" "*.Mask"))',
      ["F.Cu", "B.Cu", "F.Mask", "B.Mask"],
    ],
    [
      "unknown layers follow the known ones in the order first met",
      `${line("User.2")} ${line("F.Fab")} ${line("User.1")} ${line("F.SilkS")} ${line("User.2")}`,
      ["F.SilkS", "F.Fab", "User.2", "User.1"],
    ],
    ["a hidden property adds nothing", property("Reference", "F.Fab", "(hide yes)"), []],
    ["a visible property adds its layer", property("Value", "F.Fab"), ["F.Fab"]],
    ["a visible user text adds its layer", text("F.Fab"), ["F.Fab"]],
    ["a hidden user text adds nothing", text("F.Fab", "hide"), []],
    [
      "a number among a pad's layers names no layer",
      '(pad "1" smd rect (at 0 0) (size 1 1) (layers 3 "F.Cu"))',
      ["F.Cu"],
    ],
  ])("%s", (_case, body, expected) => {
    expect(layersOf(body)).toEqual(expected);
  });

  it("reads the hidden text as hidden (the fixture really exercises the flag)", () => {
    const fp = buildFootprintPreviewBoard(mod('(footprint "P"', text("F.Fab", "hide"))).footprints[0]!;
    expect(fp.drawings.find((d) => d instanceof FpText)?.hide).toBe(true);
  });

  it("hides the pad copper and its number overlay with F.Cu, and nothing else", () => {
    expect([...hiddenViewLayers(["F.Cu"])].sort()).toEqual([":Pads:Front", ":Pads:Front:NetName"]);
    expect([...hiddenViewLayers(["B.Cu", "F.SilkS"])].sort()).toEqual([":Pads:Back", ":Pads:Back:NetName", "F.SilkS"]);
  });

  it.each([
    ["F.Cu", theme.board.copper["f"]],
    ["B.Cu", theme.board.copper["b"]],
    ["F.SilkS", theme.board["f_silks"]],
    ["Edge.Cuts", theme.board["edge_cuts"]],
    ["Dwgs.User", theme.board["dwgs_user"]],
    ["In1.Cu", theme.board.copper["in1"]],
    ["In30.Cu", theme.board.copper["in30"]],
    ["In31.Cu", undefined],
    [":Pads:Front", undefined],
  ])("swatch of %s", (layer, color) => {
    expect(swatchColorFor(layer, theme.board)).toBe(color);
  });

  it("labels layers by KiCad's display name, else by their own", () => {
    expect(["F.CrtYd", "Dwgs.User", "F.Cu", "User.1"].map(partLayerLabel)).toEqual([
      "F.Courtyard",
      "User.Drawings",
      "F.Cu",
      "User.1",
    ]);
  });
});

describe("layer panel tables", () => {
  it("lists the panel order and KiCad's display names", () => {
    expect(LAYER_UI_ORDER).toEqual([
      "F.Cu", ...Array.from({ length: 30 }, (_, i) => `In${i + 1}.Cu`), "B.Cu", "F.Adhes", "B.Adhes", "F.Paste", "B.Paste", "F.SilkS", "B.SilkS", "F.Mask", "B.Mask",
      "Dwgs.User", "Cmts.User", "Eco1.User", "Eco2.User", "Edge.Cuts", "Margin", "F.CrtYd", "B.CrtYd", "F.Fab", "B.Fab",
    ]);
    expect(LAYER_LABELS).toEqual({
      "F.Adhes": "F.Adhesive", "B.Adhes": "B.Adhesive", "F.SilkS": "F.Silkscreen", "B.SilkS": "B.Silkscreen",
      "Dwgs.User": "User.Drawings", "Cmts.User": "User.Comments", "Eco1.User": "User.Eco1", "Eco2.User": "User.Eco2",
      "F.CrtYd": "F.Courtyard", "B.CrtYd": "B.Courtyard",
    });
  });
});
