// Import preparation: the order of its messages, the names handed to the
// import, the footprint text equal to the preview's, and the sourcing fields
// under the configuration's switches.

import { describe, expect, test } from "vitest";
import { footprintPreviewText } from "../../../src/lib/kicad/footprint.ts";
import { buildSourcingFields, fallbackPartName, footprintFileName, prepareImport } from "../../../src/lib/kicad/import.ts";
import { symbolNdjsonToKicadSym } from "../../../src/lib/kicad/symbol.ts";
import { demoQmfp, emptyQmfp, NE555_NDJSON } from "./fixtures.ts";

const DEMO = JSON.stringify(demoQmfp());
const message = (run: () => unknown): string => {
  try {
    run();
  } catch (e) {
    return (e as Error).message;
  }
  return "no error";
};

describe("prepareImport", () => {
  test("the payload: texts and names", () => {
    const fields = { datasheet: "https://x/ds.pdf", lcscPartNumber: "C46749" };
    const out = prepareImport(NE555_NDJSON, DEMO, "NE555DR", fields);
    expect(out).toEqual({
      symbolText: symbolNdjsonToKicadSym(NE555_NDJSON, "NE555DR", "quillmar-parts:DEMO", fields),
      symbolName: "NE555DR",
      footprintText: footprintPreviewText(DEMO).text,
      footprintName: "DEMO",
    });
    expect(out.symbolText).toContain('(property "Footprint" "quillmar-parts:DEMO" (id 2)');
    expect(out.symbolText).toContain('(property "LCSC Part Number" "C46749" (id 4)');
  });

  test.each([
    { name: "symbol missing", sym: undefined, fp: DEMO, message: "No symbol CAD available for this part — cannot import." },
    { name: "both missing: symbol first", sym: null, fp: null, message: "No symbol CAD available for this part — cannot import." },
    { name: "symbol of blanks and line feeds", sym: " \n \n", fp: DEMO, message: "No symbol CAD available for this part — cannot import." },
    { name: "footprint missing", sym: NE555_NDJSON, fp: undefined, message: "No footprint CAD available for this part — cannot import." },
    { name: "footprint blank", sym: NE555_NDJSON, fp: "\t ", message: "No footprint CAD available for this part — cannot import." },
    { name: "footprint JSON null", sym: NE555_NDJSON, fp: "null", message: "qmfp: document must be an object, got null" },
    { name: "footprint invalid", sym: NE555_NDJSON, fp: JSON.stringify({ ...emptyQmfp(), pads: 1 }), message: 'qmfp: doc "pads" must be an array (required by the qmfp schema), got 1' },
    { name: "polygon with holes", sym: NE555_NDJSON, fp: JSON.stringify({ ...emptyQmfp(), shapes: [{ kind: "polygon", layer: "silk.front", outline: [], holes: [[]] }] }), message: "qmfpToLandPattern: polygon holes are not representable as fp_poly" },
  ])("fails: $name", ({ sym, fp, message: expected }) => {
    expect(message(() => prepareImport(sym, fp, "X", undefined))).toBe(expected);
  });

  test("a lone brace is malformed footprint data", () => {
    expect(message(() => prepareImport(NE555_NDJSON, "{", "X"))).toMatch(/^Footprint data is malformed: ./);
  });

  test("an empty footprint name takes the fallback; the footprint text keeps it empty", () => {
    const out = prepareImport(NE555_NDJSON, JSON.stringify(emptyQmfp("")), "C123");
    expect(out.footprintName).toBe("C123");
    expect(out.footprintText.startsWith('(footprint ""\n')).toBe(true);
    expect(out.symbolText).toContain('"quillmar-parts:C123"');
  });

  test("a symbol without a PART name takes the fallback", () => {
    const out = prepareImport('["PIN","p",0,0,0,0,10,0]', DEMO, "C77");
    expect(out.symbolName).toBe("C77");
    expect(out.symbolText).toContain('(symbol "C77" ');
  });

  test("the footprint name in the text is the document's own", () => {
    const out = prepareImport(NE555_NDJSON, JSON.stringify(emptyQmfp("SOT-23/5 (x)")), "X");
    expect(out.footprintName).toBe("SOT-23_5_(x)");
    expect(out.footprintText.startsWith('(footprint "SOT-23/5 (x)"\n')).toBe(true);
  });

  test("a symbol name with ':' and '/' becomes one the import accepts", () => {
    const out = prepareImport('["PART","LIB:A/B.1"]', DEMO, "X");
    expect(out.symbolName).toBe("LIB_A_B");
    expect(out.symbolText).toContain('(symbol "LIB_A_B" ');
  });
});

describe("footprintFileName", () => {
  test.each([
    { name: "SOT-23/5 (x)", out: "SOT-23_5_(x)" },
    { name: "QFN..32", out: "QFN_32" },
    { name: "A/B 2..5", out: "A_B_2_5" },
    { name: "R.0603", out: "R.0603" },
    { name: "a \\ /b", out: "a_b" },
    { name: "A:B", out: "A_B" },
    { name: 'a*b?c"d<e>f|g', out: "a_b_c_d_e_f_g" },
    { name: "x\u0000y\u007f", out: "x_y_" },
    { name: "tab\there\nnl", out: "tab_here_nl" },
  ])("$name gives $out", ({ name, out }) => {
    expect(footprintFileName(name)).toBe(out);
  });
});

describe("buildSourcingFields", () => {
  const part = { datasheet: "https://lcsc/ds.pdf", description: "Timer", manufacturer: "TI", mfr: "NE555DR", lcsc: 123 };
  const on = { import_link_mouser: true, import_link_digikey: true, import_field_lcsc: true };
  const off = { import_link_mouser: false, import_link_digikey: false, import_field_lcsc: false };

  test("every field with every switch on", () => {
    const detail = {
      offers: [
        { source: "mouser", pn: "1", url: "/ProductDetail/595-NE555DR" },
        { source: "mouser", pn: "2", url: "https://second.example" },
        { source: "digikey", pn: "3", url: "https://www.digikey.com/p/296-1" },
      ],
    };
    expect(buildSourcingFields(part, detail, on)).toEqual({
      datasheet: "https://lcsc/ds.pdf",
      description: "Timer",
      manufacturer: "TI",
      mpn: "NE555DR",
      distributorLink1: "https://www.mouser.com/ProductDetail/595-NE555DR",
      distributorLink2: "https://www.digikey.com/p/296-1",
      lcscPartNumber: "C123",
    });
  });

  test("switches off, empty texts, no detail", () => {
    const empty = { datasheet: "", description: "", manufacturer: "", mfr: "", lcsc: 5 };
    expect(buildSourcingFields(empty, null, off)).toEqual({});
    expect(buildSourcingFields(empty, undefined, on)).toEqual({ lcscPartNumber: "C5" });
  });

  test.each([
    { name: "source compared exactly", offer: { source: "Mouser", url: "https://www.mouser.com/x" }, link: undefined },
    { name: "null url", offer: { source: "mouser", url: null }, link: undefined },
    { name: "empty url", offer: { source: "mouser", url: "" }, link: undefined },
    { name: "absolute url unchanged", offer: { source: "mouser", url: "http://www.mouser.de/x" }, link: "http://www.mouser.de/x" },
    { name: "other schemes dropped", offer: { source: "mouser", url: "javascript:alert(1)" }, link: undefined },
    { name: "file links dropped", offer: { source: "mouser", url: "file:///etc/passwd" }, link: undefined },
    { name: "text that is no link dropped", offer: { source: "mouser", url: "see site" }, link: undefined },
    { name: "protocol-relative path stays on the site", offer: { source: "mouser", url: "//evil.example/x" }, link: "https://www.mouser.com//evil.example/x" },
  ])("mouser link: $name", ({ offer, link }) => {
    expect(buildSourcingFields(part, { offers: [offer] }, on).distributorLink1).toBe(link);
  });

  test("the fallback name is the MPN, else C and the LCSC number", () => {
    expect(fallbackPartName({ mfr: "NE555DR", lcsc: 46749 })).toBe("NE555DR");
    expect(fallbackPartName({ mfr: "", lcsc: 46749 })).toBe("C46749");
  });
});
