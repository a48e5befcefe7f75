// qmfp validation: one row per message form, the order in which faults are
// found, and the bounds on numbers a KiCad footprint can hold.

import { describe, expect, test } from "vitest";
import { QmfpInputError, validateQmfp } from "../../../src/lib/kicad/qmfp.ts";
import { demoQmfp, emptyQmfp, smdPad } from "./fixtures.ts";

const LAYERS =
  "copper.front, copper.back, copper.all, silk.front, silk.back, mask.front, mask.back, paste.front, paste.back, " +
  "fab.front, fab.back, courtyard.front, courtyard.back, doc, edge";

type Doc = Record<string, any>;
const withPad = (pad: Doc): Doc => ({ ...emptyQmfp(), pads: [pad] });
const withShape = (shape: Doc): Doc => ({ ...emptyQmfp(), shapes: [shape] });
const withText = (text: Doc): Doc => ({ ...emptyQmfp(), texts: [text] });
const text = (over: Doc = {}): Doc => ({
  role: "user", text: "x", at: { x: 0, y: 0 }, layer: "fab.front", size: 1, thickness: 0.15, ...over,
});
const without = (o: Doc, key: string): Doc => {
  const copy = { ...o };
  delete copy[key];
  return copy;
};

describe("validateQmfp", () => {
  test.each([
    { name: "valid DEMO document", doc: demoQmfp() },
    { name: "empty lists", doc: emptyQmfp("") },
    { name: "shape and text on doc", doc: { ...withShape({ kind: "line", layer: "doc", start: { x: 0, y: 0 }, end: { x: 1, y: 0 }, width: 0 }), texts: [text({ layer: "doc", role: "doc" })] } },
    { name: "arc of 360 degrees (refused by the conversion)", doc: withShape({ kind: "arc", layer: "silk.front", start: { x: 0, y: 0 }, end: { x: 1, y: 0 }, angle: 360, width: 0.1 }) },
    { name: "zero sizes", doc: withPad(smdPad({ size: { w: 0, h: 0 }, drill: { shape: "circle", w: 0, h: 0 } })) },
    { name: "a zero radius", doc: withShape({ kind: "circle", layer: "silk.front", center: { x: 0, y: 0 }, radius: 0, width: 0.1 }) },
    { name: "lengths at ±2000 mm", doc: withPad(smdPad({ at: { x: 2000, y: -2000 } })) },
    { name: "any rotation (reduced by the conversion)", doc: withPad(smdPad({ rotation: 1e18 })) },
    { name: "unknown members", doc: { ...emptyQmfp(), extra: null, attributes: "anything" } },
  ])("accepts $name", ({ doc }) => {
    expect(() => validateQmfp(doc)).not.toThrow();
  });

  test.each([
    // one row per message form
    { name: "object: document", doc: [], message: "qmfp: document must be an object, got []" },
    { name: "object: null document", doc: null, message: "qmfp: document must be an object, got null" },
    { name: "string: name", doc: { ...emptyQmfp(), name: 5 }, message: 'qmfp: doc "name" must be a string, got 5' },
    { name: "string: missing name", doc: without(emptyQmfp(), "name"), message: 'qmfp: doc "name" must be a string, got undefined' },
    { name: "string: description null", doc: { ...emptyQmfp(), description: null }, message: 'qmfp: doc "description" must be a string, got null' },
    { name: "string: tags", doc: { ...emptyQmfp(), tags: ["a"] }, message: 'qmfp: doc "tags" must be a string, got ["a"]' },
    { name: "array: pads", doc: { ...emptyQmfp(), pads: {} }, message: 'qmfp: doc "pads" must be an array (required by the qmfp schema), got {}' },
    { name: "array: texts missing", doc: without(emptyQmfp(), "texts"), message: 'qmfp: doc "texts" must be an array (required by the qmfp schema), got undefined' },
    { name: "object: pad", doc: withPad("pad" as any), message: 'qmfp: pads[0] must be an object, got "pad"' },
    { name: "string: pad number", doc: withPad(smdPad({ number: 1 })), message: "qmfp: pads[0].number must be a string, got 1" },
    { name: "enumeration: pad type is case-sensitive", doc: withPad(smdPad({ type: "SMD" })), message: 'qmfp: pads[0].type has unknown pad type "SMD" — expected one of: smd, thru_hole, np_thru_hole' },
    { name: "enumeration: pad shape of another type", doc: withPad(smdPad({ shape: 3 })), message: "qmfp: pads[0].shape has unknown pad shape 3 — expected one of: rect, roundrect, circle, oval, custom" },
    { name: "object: pad at", doc: withPad(smdPad({ at: [0, 0] })), message: "qmfp: pads[0].at must be an object, got [0,0]" },
    { name: "finite number: at.y missing", doc: withPad(smdPad({ at: { x: 0 } })), message: "qmfp: pads[0].at.y must be a finite number, got undefined" },
    { name: "finite number: rotation null", doc: withPad(smdPad({ rotation: null })), message: "qmfp: pads[0].rotation must be a finite number, got null" },
    { name: "finite number: 1e999 shows as null", doc: JSON.parse('{"name":"","pads":[{"number":"1","type":"smd","shape":"rect","at":{"x":0,"y":0},"size":{"w":1e999,"h":1},"layers":[]}],"shapes":[],"texts":[]}'), message: "qmfp: pads[0].size.w must be a finite number, got null" },
    { name: "finite number: roundrectRatio text", doc: withPad(smdPad({ roundrectRatio: "0.25" })), message: 'qmfp: pads[0].roundrectRatio must be a finite number, got "0.25"' },
    { name: "enumeration: layer", doc: withPad(smdPad({ layers: ["F.Cu"] })), message: `qmfp: pads[0].layers[0] has unknown layer "F.Cu" — expected one of: ${LAYERS}` },
    { name: "doc layer on a pad, before a later bad layer", doc: withPad(smdPad({ layers: ["copper.front", "doc", "bogus"] })), message: 'qmfp: pads[0].layers[1] is "doc" — a pad cannot sit on the doc layer' },
    { name: "a bad first layer before a later doc layer", doc: withPad(smdPad({ layers: ["bogus", "doc"] })), message: `qmfp: pads[0].layers[0] has unknown layer "bogus" — expected one of: ${LAYERS}` },
    { name: "enumeration: drill shape", doc: withPad(smdPad({ drill: { shape: "square", w: 1, h: 1 } })), message: 'qmfp: pads[0].drill.shape has unknown drill shape "square" — expected one of: circle, oblong' },
    { name: "object: drill offset", doc: withPad(smdPad({ drill: { shape: "circle", w: 1, h: 1, offset: null } })), message: "qmfp: pads[0].drill.offset must be an object, got null" },
    { name: "array: pad polygon", doc: withPad(smdPad({ polygon: "x" })), message: 'qmfp: pads[0].polygon must be an array (required by the qmfp schema), got "x"' },
    { name: "point list element", doc: withPad(smdPad({ polygon: [{ x: 0, y: 0 }, { x: 1 }] })), message: "qmfp: pads[0].polygon[1].y must be a finite number, got undefined" },
    { name: "custom pad with two points", doc: withPad(smdPad({ shape: "custom", polygon: [{ x: 0, y: 0 }, { x: 1, y: 0 }] })), message: 'qmfp: pads[0] custom pad "1" has no polygon outline' },
    { name: "custom pad without polygon", doc: withPad(smdPad({ shape: "custom", number: 'A"1' })), message: 'qmfp: pads[0] custom pad "A\\"1" has no polygon outline' },
    { name: "enumeration: shape kind", doc: withShape({ kind: "bezier", layer: "silk.front" }), message: 'qmfp: shapes[0].kind has unknown shape kind "bezier" — expected one of: line, polyline, rect, circle, arc, polygon' },
    { name: "shape layer before its members", doc: withShape({ kind: "line" }), message: `qmfp: shapes[0].layer has unknown layer undefined — expected one of: ${LAYERS}` },
    { name: "arc members in order: angle before width", doc: withShape({ kind: "arc", layer: "silk.front", start: { x: 0, y: 0 }, end: { x: 1, y: 0 } }), message: "qmfp: shapes[0].angle must be a finite number, got undefined" },
    { name: "circle radius", doc: withShape({ kind: "circle", layer: "silk.front", center: { x: 0, y: 0 }, radius: "1", width: 0 }), message: 'qmfp: shapes[0].radius must be a finite number, got "1"' },
    { name: "polygon holes", doc: withShape({ kind: "polygon", layer: "silk.front", outline: [], holes: [[{ x: 0, y: null }]] }), message: "qmfp: shapes[0].holes[0][0].y must be a finite number, got null" },
    { name: "enumeration: text role", doc: withText(text({ role: "Reference" })), message: 'qmfp: texts[0].role has unknown text role "Reference" — expected one of: reference, value, user, doc' },
    { name: "text thickness", doc: withText(text({ thickness: {} })), message: "qmfp: texts[0].thickness must be a finite number, got {}" },
    { name: "a bad pad hides a bad shape", doc: { ...withPad(smdPad({ type: "x" })), shapes: [{}] }, message: 'qmfp: pads[0].type has unknown pad type "x" — expected one of: smd, thru_hole, np_thru_hole' },
    { name: "each pad wholly before the next", doc: { ...emptyQmfp(), pads: [smdPad({ layers: ["doc"] }), smdPad({ number: 2 })] }, message: 'qmfp: pads[0].layers[0] is "doc" — a pad cannot sit on the doc layer' },
    // numbers a KiCad footprint cannot hold
    { name: "coordinate beyond 2000 mm", doc: withPad(smdPad({ at: { x: 1e10, y: 0 } })), message: "qmfp: pads[0].at.x must be within ±2000 mm, got 10000000000" },
    { name: "size beyond 2000 mm", doc: withPad(smdPad({ size: { w: 1, h: 1e308 } })), message: "qmfp: pads[0].size.h must be within ±2000 mm, got 1e+308" },
    { name: "drill offset beyond 2000 mm", doc: withPad(smdPad({ drill: { shape: "circle", w: 1, h: 1, offset: { x: 0, y: -2000.5 } } })), message: "qmfp: pads[0].drill.offset.y must be within ±2000 mm, got -2000.5" },
    { name: "line width beyond 2000 mm", doc: withShape({ kind: "line", layer: "silk.front", start: { x: 0, y: 0 }, end: { x: 1, y: 0 }, width: 3000 }), message: "qmfp: shapes[0].width must be within ±2000 mm, got 3000" },
    { name: "text size beyond 2000 mm", doc: withText(text({ size: -5000 })), message: "qmfp: texts[0].size must be within ±2000 mm, got -5000" },
    { name: "corner ratio above 0.5", doc: withPad(smdPad({ shape: "roundrect", roundrectRatio: 0.75 })), message: "qmfp: pads[0].roundrectRatio must be between 0 and 0.5, got 0.75" },
    { name: "negative corner ratio", doc: withPad(smdPad({ roundrectRatio: -0.1 })), message: "qmfp: pads[0].roundrectRatio must be between 0 and 0.5, got -0.1" },
    // sizes below zero
    { name: "negative pad width", doc: withPad(smdPad({ size: { w: -0.5, h: 1 } })), message: "qmfp: pads[0].size.w must not be negative, got -0.5" },
    { name: "negative pad height", doc: withPad(smdPad({ size: { w: 1, h: -1 } })), message: "qmfp: pads[0].size.h must not be negative, got -1" },
    { name: "negative hole", doc: withPad(smdPad({ drill: { shape: "oblong", w: 1, h: -0.3 } })), message: "qmfp: pads[0].drill.h must not be negative, got -0.3" },
    { name: "negative radius", doc: withShape({ kind: "circle", layer: "silk.front", center: { x: 0, y: 0 }, radius: -2, width: 0.1 }), message: "qmfp: shapes[0].radius must not be negative, got -2" },
  ])("refuses $name", ({ doc, message }) => {
    let error: unknown;
    try {
      validateQmfp(doc);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(QmfpInputError);
    expect((error as Error).name).toBe("QmfpInputError");
    expect((error as Error).message).toBe(message);
  });

  test("changes nothing in the document", () => {
    const doc = demoQmfp();
    const before = JSON.stringify(doc);
    validateQmfp(doc);
    expect(JSON.stringify(doc)).toBe(before);
  });
});
