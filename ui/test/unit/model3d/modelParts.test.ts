// The reader's meshes regrouped by colour: face colours over mesh colours,
// one part per colour across meshes, triangles kept exactly (same corners,
// same normals), computed normals, and a real read of a STEP text with two
// face colours (occt-import-js under Node).
import occtimportjs from "occt-import-js";
import { beforeAll, describe, expect, test, vi } from "vitest";
import { modelParts, partBuffers, vertexNormals, type ModelPart } from "../../../src/lib/model3d/modelParts.ts";
import { readStepMeshes, type ReaderMesh, type StepReader } from "../../../src/lib/model3d/stepReader.ts";
import { box, stepText } from "./fixtures/step-text.mjs";

vi.setConfig({ testTimeout: 60_000, hookTimeout: 120_000 });

const RED = [1, 0, 0] as const, BLUE = [0, 0, 1] as const, GREY = [0.5, 0.5, 0.5] as const;

/** A strip of `n` triangles along X (vertices 0..n+1), each with its own normal so the corners can be told apart. */
function strip(n: number, extra: Partial<ReaderMesh> = {}): ReaderMesh {
  const position: number[] = [], normal: number[] = [], index: number[] = [];
  for (let v = 0; v < n + 2; v++) position.push(v, v % 2, 0), normal.push(0, 0, v + 1);
  for (let t = 0; t < n; t++) index.push(t, t + 1, t + 2);
  return { attributes: { position: { array: position }, normal: { array: normal } }, index: { array: index }, ...extra };
}

/** Every triangle of a part as its three corners' positions and normals, in order. */
const triangles = (part: ModelPart) => {
  const out: number[][] = [];
  const count = part.index ? part.index.length / 3 : part.position.length / 9;
  for (let t = 0; t < count; t++) {
    const corners = [0, 1, 2].map((k) => (part.index ? part.index[3 * t + k] : 3 * t + k));
    out.push(corners.flatMap((v) => [...part.position.subarray(3 * v, 3 * v + 3), ...part.normal.subarray(3 * v, 3 * v + 3)]));
  }
  return out;
};
const trianglesOfMesh = (mesh: ReaderMesh, picked: number[]) =>
  picked.map((t) => [0, 1, 2].flatMap((k) => {
    const v = mesh.index!.array[3 * t + k];
    return [0, 1, 2].map((c) => mesh.attributes.position.array[3 * v + c]).concat([0, 1, 2].map((c) => mesh.attributes.normal!.array[3 * v + c]));
  }));

describe("parts by colour", () => {
  test.each([
    {
      name: "a face's colour wins over its mesh's; faces without one keep the mesh's",
      meshes: [strip(4, { color: GREY, brep_faces: [{ first: 0, last: 0, color: RED }, { first: 1, last: 2, color: null }, { first: 3, last: 3, color: RED }] })],
      parts: [{ color: RED, from: [[0, [0, 3]]] }, { color: GREY, from: [[0, [1, 2]]] }],
    },
    {
      name: "meshes of one colour become one part, their vertices numbered on",
      meshes: [strip(2, { color: BLUE }), strip(3), strip(1, { color: BLUE })],
      parts: [{ color: BLUE, from: [[0, [0, 1]], [2, [0]]] }, { color: null, from: [[1, [0, 1, 2]]] }],
    },
    {
      name: "face colours across meshes meet in one part; uncoloured faces take the default",
      meshes: [strip(2, { brep_faces: [{ first: 0, last: 0, color: BLUE }, { first: 1, last: 1, color: null }] }),
        strip(2, { brep_faces: [{ first: 0, last: 1, color: BLUE }] })],
      parts: [{ color: BLUE, from: [[0, [0]], [1, [0, 1]]] }, { color: null, from: [[0, [1]]] }],
    },
    {
      name: "a face whose colour is its mesh's changes nothing",
      meshes: [strip(3, { color: RED, brep_faces: [{ first: 0, last: 2, color: RED }] })],
      parts: [{ color: RED, from: [[0, [0, 1, 2]]] }],
    },
  ])("$name", ({ meshes, parts: expected }) => {
    const parts = modelParts(meshes);
    expect(parts.map((p) => p.color)).toEqual(expected.map((e) => e.color));
    parts.forEach((part, i) => {
      const want = (expected[i].from as [number, number[]][]).flatMap(([m, picked]) => trianglesOfMesh(meshes[m], picked));
      expect(triangles(part)).toEqual(want);
      expect(part.position.length).toBe(part.normal.length);
      expect(Math.max(...part.index!)).toBeLessThan(part.position.length / 3);
    });
  });

  test("a split mesh keeps only the vertices each colour uses", () => {
    const [red, grey] = modelParts([strip(4, { color: GREY, brep_faces: [{ first: 0, last: 0, color: RED }] })]);
    expect(red.position.length / 3).toBe(3);
    expect(grey.position.length / 3).toBe(5);
  });

  test("normals are computed where the reader gave none, from the triangles' areas", () => {
    const square: ReaderMesh = { attributes: { position: { array: [0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0] } }, index: { array: [0, 1, 2, 0, 2, 3] } };
    const [part] = modelParts([square]);
    expect([...part.normal]).toEqual([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1]);
    // A corner shared by two faces at a right angle leans towards the larger one.
    const folded = vertexNormals(new Float32Array([0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1]), new Uint32Array([0, 1, 2, 0, 3, 1]));
    const [x, y, z] = folded.subarray(0, 3);
    expect(Math.hypot(x, y, z)).toBeCloseTo(1, 6);
    expect(z).toBeGreaterThan(-y);
    expect(x).toBe(0);
  });

  test("meshes without an index stay without one; a lone point keeps its vertex", () => {
    const triangle: ReaderMesh = { attributes: { position: { array: [0, 0, 0, 1, 0, 0, 0, 1, 0] } } };
    const [part] = modelParts([triangle]);
    expect(part.index).toBeNull();
    expect([...part.normal.subarray(0, 3)]).toEqual([0, 0, 1]);
    const [merged] = modelParts([triangle, strip(1)]);
    expect(triangles(merged)).toHaveLength(2);
    const [point] = modelParts([{ attributes: { position: { array: [5, -2, 7] } } }]);
    expect([...point.position]).toEqual([5, -2, 7]);
  });

  test("the buffers to hand over are every array's own, once each", () => {
    const parts = modelParts([strip(2, { color: RED, brep_faces: [{ first: 1, last: 1, color: BLUE }] }), { attributes: { position: { array: [0, 0, 0] } } }]);
    const buffers = partBuffers(parts);
    expect(buffers).toHaveLength(2 * 3 + 2);
    expect(new Set(buffers).size).toBe(buffers.length);
  });
});

describe("a STEP text with colours on its faces", () => {
  let reader: StepReader;
  beforeAll(async () => {
    reader = (await occtimportjs()) as StepReader;
  });

  test("a chip with a red top and blue sides reads as two parts in the file's colours", () => {
    const text = stepText([box([0, 0, 0], [8, 4, 1], { top: [0.9, 0.1, 0.1], sides: [0.1, 0.3, 0.9], bottom: [0.1, 0.3, 0.9] })], "chip");
    const meshes = readStepMeshes(reader, text);
    expect(meshes).toHaveLength(1);
    expect(meshes[0].color).toBeUndefined();
    const parts = modelParts(meshes);
    // The reader answers linear components: sRGB 0.9 is 0.787, 0.3 is 0.073.
    expect(parts.map((p) => p.color!.map((c) => +c.toFixed(3)))).toEqual([[0.01, 0.073, 0.787], [0.787, 0.01, 0.01]]);
    const [sides, top] = parts;
    expect(triangles(top)).toHaveLength(2);
    expect(triangles(sides)).toHaveLength(10);
    for (let v = 0; v < top.position.length / 3; v++) {
      expect(top.position[3 * v + 2]).toBe(1);
      expect([...top.normal.subarray(3 * v, 3 * v + 3)].map((c) => Math.round(c))).toEqual([0, 0, 1]);
    }
  });
});
