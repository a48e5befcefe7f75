// The raw part text the preview element receives, turned into the document
// its view draws.
import type { KicadPCB } from "../../kicad/board.ts";
import type { KicadSch } from "../../kicad/schematic.ts";
import type { KicadSymbolLib } from "../../kicad/symbol-lib.ts";
import { ioFor } from "../io/registry.ts";
import { buildFootprintPreviewBoard, buildSymbolPreviewSchematic } from "./preview-wrappers.ts";

/** "fp" for one footprint, "sym" for a symbol library. */
export type PartPreviewKind = "sym" | "fp";

export type PartPreviewDoc = { kind: "board"; doc: KicadPCB } | { kind: "sch"; doc: KicadSch };

/** Kind "fp" gives the wrapper board; any other kind the schematic of the library's first placeable symbol. */
export function buildPartPreviewDoc(kind: PartPreviewKind | string, text: string): PartPreviewDoc {
  if (kind === "fp") return { kind: "board", doc: buildFootprintPreviewBoard(text) };
  const lib = ioFor("kicad_sym").parse(text, "preview.kicad_sym") as KicadSymbolLib;
  const symbol = lib.symbols.find((s) => !s.extends);
  if (!symbol) throw new Error("part preview: the symbol library contains no placeable (non-derived) symbol");
  return { kind: "sch", doc: buildSymbolPreviewSchematic(symbol, 1) };
}
