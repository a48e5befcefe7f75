// The STEP reader's side of the 3D view: what the viewer needs of Open
// CASCADE's reader (occt-import-js), one creation of its module per page, and
// turning STEP text into the reader's triangle meshes. The reader runs in a
// worker of its own (stepWorker.ts, driven by pageReader.ts); this file holds
// no three.js and no DOM, so it runs in the worker and under Node as well.

/** One face of the model's boundary: its triangles, first to last (inclusive), and its colour. */
export interface ReaderFace {
  first: number;
  last: number;
  /** Red, green and blue, each 0 to 1 (linear), or null when the face has none of its own. */
  color: ArrayLike<number> | null;
}

/** One triangle mesh of the reader's answer. */
export interface ReaderMesh {
  attributes: {
    /** Three numbers (x, y, z) per vertex. */
    position: { array: ArrayLike<number> };
    normal?: { array: ArrayLike<number> };
  };
  index?: { array: ArrayLike<number> };
  /** Red, green and blue, each 0 to 1 (linear). */
  color?: ArrayLike<number>;
  /** The boundary faces, in triangle order; a face's colour wins over the mesh's. */
  brep_faces?: ReaderFace[];
}

/** The reader's answer; `meshes` is absent when the text could not be read. */
export interface ReaderResult {
  success: boolean;
  meshes?: ReaderMesh[];
}

/** How finely the reader turns curved faces into triangles. */
export interface ReaderParams {
  linearDeflectionType: "bounding_box_ratio" | "absolute_value";
  linearDeflection: number;
  angularDeflection: number;
}

/** The created reader module. */
export interface StepReader {
  ReadStepFile(content: Uint8Array, params: ReaderParams | null): ReaderResult;
  /** The reader's memory, as bytes (its length is the memory's size). */
  HEAPU8?: Uint8Array;
}

export const NO_GEOMETRY = "STEP parse produced no geometry";

/**
 * The tessellation: a curved face may stray from its triangles by 0.2 % of
 * the model's mean extent and turn by up to one radian between neighbours.
 * The reader's own default (0.1 % and half a radian) gives a ball grid array
 * of 1,295 balls 462,000 triangles and a read of many seconds; this gives
 * each small ball a few dozen triangles while the large round bodies (an
 * LED's dome, a can) keep the linear limit and stay smooth.
 */
export const READER_PARAMS: ReaderParams = {
  linearDeflectionType: "bounding_box_ratio",
  linearDeflection: 0.002,
  angularDeflection: 1,
};

/**
 * Memoises a reader creation: the first call starts it, and every later call
 * answers the same promise, pending or settled. A failed creation is kept, so
 * every later mount of the page fails with it.
 */
export function readerOnce<T>(create: () => Promise<T>): () => Promise<T> {
  let reader: Promise<T> | undefined;
  return () => (reader ??= create());
}

/**
 * The meshes of a STEP text, read as UTF-8 with READER_PARAMS. Throws
 * NO_GEOMETRY when the reader does not succeed or answers no meshes (its
 * `meshes` may be missing).
 */
export function readStepMeshes(reader: StepReader, stepText: string): ReaderMesh[] {
  const result = reader.ReadStepFile(new TextEncoder().encode(stepText), READER_PARAMS);
  const meshes = result?.success ? result.meshes : undefined;
  if (!Array.isArray(meshes) || meshes.length === 0) throw new Error(NO_GEOMETRY);
  return meshes;
}
