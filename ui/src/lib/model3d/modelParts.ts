// The reader's meshes regrouped by colour: one part per colour, holding every
// triangle of that colour from every mesh in typed arrays, so the viewer
// draws a model with one mesh per colour however many bodies and faces it
// has, and the worker hands the arrays to the page without copying them.
//
// KiCad's models carry their colours on the boundary faces (a black body,
// silver leads) rather than on the mesh; a face's colour wins over its mesh's,
// and triangles with neither take the viewer's default grey (colour null).
// Runs in the reader's worker and under Node: no three.js, no DOM.

import type { ReaderMesh } from "./stepReader.ts";

/** Red, green and blue, each 0 to 1, linear as the reader gives them. */
export type Rgb = readonly [number, number, number];

/** All triangles of one colour. */
export interface ModelPart {
  /** null: the viewer's default colour. */
  color: Rgb | null;
  /** Three numbers per vertex. */
  position: Float32Array;
  /** Three numbers per vertex, the reader's or computed from the triangles. */
  normal: Float32Array;
  /** Three vertex numbers per triangle; null when the vertices are the triangles, three by three. */
  index: Uint32Array | null;
}

interface Chunk {
  position: Float32Array;
  normal: Float32Array;
  index: Uint32Array | null;
}

interface Group {
  color: Rgb | null;
  chunks: Chunk[];
}

const rgbOf = (c: ArrayLike<number> | null | undefined): Rgb | null =>
  c && c.length >= 3 ? [Number(c[0]), Number(c[1]), Number(c[2])] : null;
const keyOf = (c: Rgb | null): string => (c ? c.join(",") : "");

/**
 * Per-vertex normals from the triangles (each triangle's normal weighted by
 * its area, summed at its corners and made unit length), for meshes the
 * reader gave none.
 */
export function vertexNormals(position: Float32Array, index: Uint32Array | null): Float32Array {
  const normal = new Float32Array(position.length);
  const triangles = index ? index.length / 3 : Math.floor(position.length / 9);
  for (let t = 0; t < triangles; t++) {
    const [a, b, c] = index ? [index[3 * t], index[3 * t + 1], index[3 * t + 2]] : [3 * t, 3 * t + 1, 3 * t + 2];
    const ux = position[3 * b] - position[3 * a], uy = position[3 * b + 1] - position[3 * a + 1], uz = position[3 * b + 2] - position[3 * a + 2];
    const vx = position[3 * c] - position[3 * a], vy = position[3 * c + 1] - position[3 * a + 1], vz = position[3 * c + 2] - position[3 * a + 2];
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    for (const v of [a, b, c]) {
      normal[3 * v] += nx;
      normal[3 * v + 1] += ny;
      normal[3 * v + 2] += nz;
    }
  }
  for (let v = 0; v < normal.length; v += 3) {
    const length = Math.hypot(normal[v], normal[v + 1], normal[v + 2]);
    if (length > 0) for (let k = 0; k < 3; k++) normal[v + k] /= length;
  }
  return normal;
}

/** The colour key of every triangle of `mesh` (null when all share one: `whole`). */
function triangleKeys(mesh: ReaderMesh, triangles: number, meshKey: string, colours: Map<string, Rgb | null>): string[] | null {
  const faces = (mesh.brep_faces ?? []).filter((f) => rgbOf(f.color) && keyOf(rgbOf(f.color)) !== meshKey);
  if (faces.length === 0) return null;
  const keys = new Array<string>(triangles).fill(meshKey);
  for (const face of faces) {
    const rgb = rgbOf(face.color);
    const key = keyOf(rgb);
    colours.set(key, rgb);
    const last = Math.min(face.last, triangles - 1);
    for (let t = Math.max(0, face.first); t <= last; t++) keys[t] = key;
  }
  return keys;
}

/** The triangles `picked` of one mesh as a chunk of their own, with only the vertices they use. */
function subset(position: Float32Array, normal: Float32Array, index: Uint32Array, picked: number[]): Chunk {
  const remap = new Map<number, number>();
  const out = new Uint32Array(picked.length * 3);
  picked.forEach((t, i) => {
    for (let k = 0; k < 3; k++) {
      const v = index[3 * t + k];
      let mapped = remap.get(v);
      if (mapped === undefined) remap.set(v, (mapped = remap.size));
      out[3 * i + k] = mapped;
    }
  });
  const p = new Float32Array(remap.size * 3);
  const n = new Float32Array(remap.size * 3);
  for (const [from, to] of remap) {
    p.set(position.subarray(3 * from, 3 * from + 3), 3 * to);
    n.set(normal.subarray(3 * from, 3 * from + 3), 3 * to);
  }
  return { position: p, normal: n, index: out };
}

/** The chunks of one colour as one part. */
function merged({ color, chunks }: Group): ModelPart {
  if (chunks.length === 1) return { color, ...chunks[0] };
  const vertices = chunks.reduce((sum, c) => sum + c.position.length / 3, 0);
  const position = new Float32Array(vertices * 3);
  const normal = new Float32Array(vertices * 3);
  const indexed = chunks.some((c) => c.index);
  const indices = indexed ? chunks.reduce((sum, c) => sum + (c.index?.length ?? Math.floor(c.position.length / 9) * 3), 0) : 0;
  const index = indexed ? new Uint32Array(indices) : null;
  let base = 0, at = 0;
  for (const c of chunks) {
    position.set(c.position, 3 * base);
    normal.set(c.normal, 3 * base);
    const count = c.position.length / 3;
    if (index) {
      const own = c.index ?? Uint32Array.from({ length: Math.floor(count / 3) * 3 }, (_, i) => i);
      for (let i = 0; i < own.length; i++) index[at + i] = own[i] + base;
      at += own.length;
    }
    base += count;
  }
  return { color, position, normal, index };
}

/** The meshes as one part per colour, in the order the colours first occur. */
export function modelParts(meshes: readonly ReaderMesh[]): ModelPart[] {
  const groups = new Map<string, Group>();
  const colours = new Map<string, Rgb | null>();
  const add = (key: string, chunk: Chunk) => {
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { color: colours.get(key) ?? null, chunks: [] }));
    group.chunks.push(chunk);
  };
  for (const mesh of meshes) {
    const position = Float32Array.from(mesh.attributes.position.array);
    const index = mesh.index?.array ? Uint32Array.from(mesh.index.array) : null;
    const given = mesh.attributes.normal?.array;
    const normal = given && given.length === position.length ? Float32Array.from(given) : vertexNormals(position, index);
    const meshColour = rgbOf(mesh.color);
    const meshKey = keyOf(meshColour);
    colours.set(meshKey, meshColour);
    const triangles = index ? index.length / 3 : Math.floor(position.length / 9);
    const keys = triangleKeys(mesh, triangles, meshKey, colours);
    if (!keys) {
      add(meshKey, { position, normal, index });
      continue;
    }
    const full = index ?? Uint32Array.from({ length: triangles * 3 }, (_, i) => i);
    const byKey = new Map<string, number[]>();
    keys.forEach((key, t) => {
      const list = byKey.get(key);
      if (list) list.push(t);
      else byKey.set(key, [t]);
    });
    for (const [key, picked] of byKey) add(key, subset(position, normal, full, picked));
  }
  return [...groups.values()].map(merged);
}

/** The buffers of `parts`, for handing them to another thread without a copy. */
export const partBuffers = (parts: readonly ModelPart[]): ArrayBuffer[] =>
  parts.flatMap((p) => [p.position.buffer, p.normal.buffer, ...(p.index ? [p.index.buffer] : [])] as ArrayBuffer[]);
