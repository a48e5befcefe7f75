// The minimal schematic a symbol preview places its symbol in, for painter
// tests: the library's first non-derived symbol at (148.59, 104.14), and a
// helper that paints it into a recording renderer.
import { KicadSch } from "../../src/kicad/schematic.ts";
import type { KicadSymbolLib } from "../../src/kicad/symbol-lib.ts";
import theme from "../../src/themes/kicad-default.ts";
import { ioFor } from "../../src/v2/io/registry.ts";
import { buildSymbolPreviewSchematic, PREVIEW_SYMBOL_AT } from "../../src/v2/embed/preview-wrappers.ts";
import { SchematicPainter } from "../../src/viewers/schematic/painter.ts";
import { LayerSet } from "../../src/viewers/schematic/layers.ts";
import { RecordingRenderer } from "./recording-renderer.ts";

export const PREVIEW_AT = PREVIEW_SYMBOL_AT;

/** A library text of one symbol with the given body (version inside the accepted window). */
export const symbolLib = (body: string, name = "T") =>
  `(kicad_symbol_lib (version 20231120) (generator "test") (symbol "${name}" ${body}))`;

/** The preview schematic of the library's first non-derived symbol, showing unit `unit`. */
export function previewSchematic(lib_text: string, unit = 1): KicadSch {
  const lib = ioFor("kicad_sym").parse(lib_text, "preview.kicad_sym") as KicadSymbolLib;
  const symbol = lib.symbols.find((s) => !s.extends);
  if (!symbol) throw new Error("no placeable symbol");
  return buildSymbolPreviewSchematic(symbol, unit);
}

export function paintSchematic(doc: KicadSch): { gfx: RecordingRenderer; layers: LayerSet } {
  const gfx = new RecordingRenderer();
  const layers = new LayerSet(theme.schematic);
  new SchematicPainter(gfx, layers, theme.schematic).paint(doc);
  return { gfx, layers };
}

/**
 * A schematic whose symbol cache holds the library body as written, with one
 * placed symbol of it at the preview position and no fields or pins: for
 * cases the placement would normalise (it writes a stroke for every graphic).
 */
export function rawSchematic(body: string): KicadSch {
  return new KicadSch(
    "raw.kicad_sch",
    `(kicad_sch (version 20231120) (lib_symbols (symbol "Preview:T" ${body}))
      (symbol (lib_id "Preview:T") (at ${PREVIEW_AT.x} ${PREVIEW_AT.y} 0) (unit 1) (uuid "u")))`,
  );
}
