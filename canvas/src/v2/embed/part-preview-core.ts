// The raw part text the preview element receives, turned into the document
// its view draws.
import type { KicadPCB } from "../../kicad/board/index.ts";
import type { KicadSch } from "../../kicad/schematic.ts";
import type { KicadSymbolLib } from "../../kicad/symbol-lib.ts";
import { ioFor } from "../io/registry.ts";
import { buildFootprintPreviewBoard, buildSymbolPreviewSchematic } from "./preview-wrappers.ts";

/** "fp" for one footprint, "sym" for a symbol library. */
export type PartPreviewKind = "sym" | "fp";

export type PartPreviewDoc = { kind: "board"; doc: KicadPCB } | { kind: "sch"; doc: KicadSch };

/** A caller's kind text read as a kind: "fp" only for exactly "fp", a symbol library for any other text. */
function partPreviewKindOf(text: string): PartPreviewKind {
  return text === "fp" ? "fp" : "sym";
}

/** Kind "fp" gives the wrapper board; any other kind the schematic of the library's first placeable symbol. */
export function buildPartPreviewDoc(kind: string, text: string): PartPreviewDoc {
  switch (partPreviewKindOf(kind)) {
    case "fp":
      return { kind: "board", doc: buildFootprintPreviewBoard(text) };
    case "sym":
      return { kind: "sch", doc: symbolPreviewDoc(text) };
  }
}

function symbolPreviewDoc(text: string): KicadSch {
  const lib = ioFor("kicad_sym").parse(text, "preview.kicad_sym") as KicadSymbolLib;
  const symbol = lib.symbols.find((s) => !s.extends);
  if (!symbol) throw new Error("part preview: the symbol library contains no placeable (non-derived) symbol");
  return buildSymbolPreviewSchematic(symbol, 1);
}
