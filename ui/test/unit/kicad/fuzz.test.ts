// Damaged documents: members of realistic qmfp and symbol_ndjson documents
// replaced by values of every kind, or removed. The footprint converter must
// either refuse with a QmfpInputError or give a text that is already in
// KiCad's layout and reads back; the symbol converter never fails and its
// text always reads back. A fixed seed keeps runs repeatable.

import { beforeAll, describe, expect, test, vi } from "vitest";
import { normalize } from "@quillmar/canvas";
import { ioFor } from "@quillmar/canvas";
import { footprintDocuments, symbolDocuments } from "../../../../tools/kicad-accept/documents.ts";
import { qmfpToKicadMod } from "../../../src/lib/kicad/footprint.ts";
import { QmfpInputError } from "../../../src/lib/kicad/qmfp.ts";
import { symbolNdjsonToKicadSym } from "../../../src/lib/kicad/symbol.ts";

function random(seed: number): () => number {
  // mulberry32
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const ODD_VALUES: unknown[] = [
  null, true, false, 0, -0, 1, -1, 0.5, 1e-13, 359.9999999, 360, -720, 1e10, 1e308, -1e308, 2000, -2000.0001,
  "", " ", "x", "doc", "smd", "circle", "custom", "\n", "\u0000", "a\"b", ":", "/", "..", [], [0], [{ x: 0, y: 0 }], {},
  { x: 0, y: 0 }, { x: 1e9, y: 0 }, { w: 1, h: 1 },
];

function mutate(value: unknown, rnd: () => number): unknown {
  const copy = JSON.parse(JSON.stringify(value));
  const slots: { parent: any; key: string | number }[] = [];
  const walk = (v: any) => {
    if (v === null || typeof v !== "object") return;
    for (const key of Array.isArray(v) ? v.keys() : Object.keys(v)) {
      slots.push({ parent: v, key });
      walk(v[key]);
    }
  };
  walk(copy);
  const changes = 1 + Math.floor(rnd() * 3);
  for (let i = 0; i < changes && slots.length; i++) {
    const { parent, key } = slots[Math.floor(rnd() * slots.length)];
    if (!Array.isArray(parent) && rnd() < 0.2) delete parent[key];
    else parent[key] = ODD_VALUES[Math.floor(rnd() * ODD_VALUES.length)];
  }
  return copy;
}

// Hundreds of conversions and read-backs each: on a loaded machine they take
// longer than the default five seconds.
describe("damaged documents", { timeout: 60_000 }, () => {
  // The readers report every parse and every skipped token on the console.
  beforeAll(() => {
    for (const m of ["info", "warn", "debug"] as const) vi.spyOn(console, m).mockImplementation(() => {});
  });

  test("footprints: refused with QmfpInputError, or laid out and readable", () => {
    const rnd = random(20241229);
    const docs = footprintDocuments();
    let refused = 0;
    for (let i = 0; i < 1500; i++) {
      const doc = mutate(docs[i % docs.length].doc, rnd);
      let text: string;
      try {
        text = qmfpToKicadMod(doc);
      } catch (e) {
        expect(e, JSON.stringify(doc)).toBeInstanceOf(QmfpInputError);
        refused++;
        continue;
      }
      expect(normalize(text)).toBe(text);
      expect(() => ioFor("kicad_mod").parse(text, "fuzz.kicad_mod")).not.toThrow();
    }
    // Both outcomes occur, so the damage reaches the checks and the writer.
    expect(refused).toBeGreaterThan(100);
    expect(1500 - refused).toBeGreaterThan(50);
  });

  test("symbols: always a library that reads back", () => {
    const rnd = random(20211123);
    const docs = symbolDocuments();
    for (let i = 0; i < 600; i++) {
      const records = docs[i % docs.length].ndjson.split("\n").map((l) => {
        try {
          return JSON.parse(l);
        } catch {
          return l;
        }
      });
      const ndjson = (mutate(records, rnd) as unknown[]).map((r) => (typeof r === "string" ? r : JSON.stringify(r))).join("\n");
      const text = symbolNdjsonToKicadSym(ndjson, "F");
      const lib = ioFor("kicad_sym").parse(text, "fuzz.kicad_sym");
      expect(lib.symbols).toHaveLength(1);
    }
  });
});
