// What the converters write reads back through the canvas library's KiCad
// readers (the preview's road): every footprint and symbol of the
// acceptance set, hostile ones included, parses with all its pads and pins.

import { describe, expect, test } from "vitest";
import { ioFor } from "@quillmar/canvas";
import { footprintDocuments, symbolDocuments } from "../../../../tools/kicad-accept/documents.ts";
import { qmfpToKicadMod } from "../../../src/lib/kicad/footprint.ts";
import { parseSymbolNdjson, symbolNdjsonToKicadSym } from "../../../src/lib/kicad/symbol.ts";

describe("read back by the canvas readers", () => {
  test.each(footprintDocuments())("footprint $id", ({ id, doc }) => {
    const fp = ioFor("kicad_mod").parse(qmfpToKicadMod(doc), `${id}.kicad_mod`);
    expect(fp.pads).toHaveLength((doc.pads as unknown[]).length);
    expect(fp.version).toBe(20241229);
  });

  test.each(symbolDocuments())("symbol $id", ({ id, ndjson }) => {
    const lib = ioFor("kicad_sym").parse(symbolNdjsonToKicadSym(ndjson, id), `${id}.kicad_sym`);
    expect(lib.symbols).toHaveLength(1);
    const [symbol] = lib.symbols;
    const pins = symbol.children.reduce((n, unit) => n + unit.pins.length, symbol.pins.length);
    expect(pins).toBe(parseSymbolNdjson(ndjson).pins.length);
  });
});
