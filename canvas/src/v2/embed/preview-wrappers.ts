// Wrappers that turn the raw text of one footprint or one library symbol into
// a document the painters draw: a minimal in-memory board holding the
// footprint at the origin, or a schematic holding the symbol placed near the
// sheet centre.
import { Vec2 } from "../../base/math/vec2.ts";
import type { Footprint, KicadPCB } from "../../kicad/board/index.ts";
import type { KicadSch } from "../../kicad/schematic.ts";
import type { LibSymbol } from "../../kicad/symbol-lib.ts";
import { ioFor } from "../io/registry.ts";
import { makeSchematicSymbol } from "../tools/sch/item-factory.ts";

export const PREVIEW_BOARD_VERSION = 20241229;
export const PREVIEW_GENERATOR = "quillmar-preview";

/** The wrapper board's declared layers: number, name, type and KiCad's display name where it has one. */
export const PREVIEW_BOARD_LAYERS: readonly (readonly [number, string, "signal" | "user", string?])[] = [
  [0, "F.Cu", "signal"],
  [2, "B.Cu", "signal"],
  [9, "F.Adhes", "user", "F.Adhesive"],
  [11, "B.Adhes", "user", "B.Adhesive"],
  [13, "F.Paste", "user"],
  [15, "B.Paste", "user"],
  [5, "F.SilkS", "user", "F.Silkscreen"],
  [7, "B.SilkS", "user", "B.Silkscreen"],
  [1, "F.Mask", "user"],
  [3, "B.Mask", "user"],
  [17, "Dwgs.User", "user", "User.Drawings"],
  [19, "Cmts.User", "user", "User.Comments"],
  [21, "Eco1.User", "user", "User.Eco1"],
  [23, "Eco2.User", "user", "User.Eco2"],
  [25, "Edge.Cuts", "user"],
  [27, "Margin", "user"],
  [31, "F.CrtYd", "user", "F.Courtyard"],
  [29, "B.CrtYd", "user", "B.Courtyard"],
  [35, "F.Fab", "user"],
  [33, "B.Fab", "user"],
];

/** The inner copper layers In1.Cu to In30.Cu (KiCad 9 numbers them 4, 6, … 62). */
export const INNER_COPPER_LAYERS: readonly (readonly [number, string, "signal"])[] = Array.from(
  { length: 30 },
  (_, i) => [4 + 2 * i, `In${i + 1}.Cu`, "signal"] as const,
);

/** The inner copper layers a footprint text names (a name in a description only declares an unused layer). */
function innerLayersOf(modText: string) {
  const named = new Set([...modText.matchAll(/\bIn\d+\.Cu\b/g)].map((m) => m[0]));
  return INNER_COPPER_LAYERS.filter(([, name]) => named.has(name));
}

/** The preview board's layers with `inner` (inner copper rows) between F.Cu, the table's first, and the rest. */
export function boardLayersWith(inner: readonly (readonly [number, string, "signal"])[] = INNER_COPPER_LAYERS) {
  return [PREVIEW_BOARD_LAYERS[0]!, ...inner, ...PREVIEW_BOARD_LAYERS.slice(1)];
}

export const PREVIEW_SCHEMATIC_SHELL =
  '(kicad_sch (version 20231120) (generator "quillmar-preview") (uuid "9e9ce2a0-7d0e-4d6b-8e7e-000000000000") (paper "A4"))';
/** The library nickname given to a symbol name that has none. */
export const PREVIEW_SYMBOL_LIB = "Preview";
/** The 1.27 mm grid point nearest the centre of a landscape A4 sheet, in millimetres. */
export const PREVIEW_SYMBOL_AT = new Vec2(148.59, 104.14);

/** "(footprint" and its library link: a quoted string (backslash escapes) or a bare run. */
export const FOOTPRINT_HEADER = /^\(\s*footprint\s+(?:"(?:[^"\\]|\\.)*"|[^\s()"]+)/;

/** The layer table: the fixed layers, with the inner copper layers the footprint uses after F.Cu (the first). */
const layerTable = (modText: string) =>
  "(layers\n" +
  boardLayersWith(innerLayersOf(modText)).map(
    ([n, name, type, user]) => `  (${n} "${name}" ${type}${user === undefined ? "" : ` "${user}"`})`,
  ).join("\n") +
  ")";

/** The wrapper board's text: the footprint, given a position when it has none, on the preview board. */
export function wrapFootprintAsBoard(modText: string): string {
  const footprint = ioFor("kicad_mod").parse(modText, "preview.kicad_mod") as Footprint;
  let body = modText.trim();
  if (footprint.at === undefined) {
    const header = FOOTPRINT_HEADER.exec(body);
    if (!header) {
      throw new Error(
        "preview wrapper: the text does not start with a (footprint …) form — not a .kicad_mod document",
      );
    }
    const end = header[0].length;
    body = `${body.slice(0, end)} (at 0 0)${body.slice(end)}`;
  }
  return [
    "(kicad_pcb",
    `(version ${PREVIEW_BOARD_VERSION})`,
    `(generator "${PREVIEW_GENERATOR}")`,
    "(general (thickness 1.6))",
    '(paper "A4")',
    layerTable(body),
    '(net 0 "")',
    body,
    ")",
  ].join("\n") + "\n";
}

export function buildFootprintPreviewBoard(modText: string): KicadPCB {
  return ioFor("kicad_pcb").parse(wrapFootprintAsBoard(modText), "preview.kicad_pcb") as KicadPCB;
}

/** A schematic holding the one library symbol, unit `unit` (1-based), at the preview point. */
export function buildSymbolPreviewSchematic(symbol: LibSymbol, unit = 1): KicadSch {
  const doc = ioFor("kicad_sch").parse(PREVIEW_SCHEMATIC_SHELL, "preview.kicad_sch") as KicadSch;
  const name = String(symbol.name ?? "");
  const libId = name.includes(":") ? name : `${PREVIEW_SYMBOL_LIB}:${name}`;
  const placed = makeSchematicSymbol(doc, symbol, libId, PREVIEW_SYMBOL_AT, { unit });
  doc.symbols.set(placed.uuid ?? libId, placed);
  return doc;
}
