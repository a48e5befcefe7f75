// The STEP reader's side of the 3D view: what the viewer needs of Open
// CASCADE's reader (occt-import-js), one creation of its module per page, and
// turning STEP text into the reader's triangle meshes. The reader's glue and
// its WebAssembly file are loaded by the page's reader chunk (pageReader.ts);
// this file holds no three.js and no DOM, so it runs under Node as well.

/** One triangle mesh of the reader's answer. */
export interface ReaderMesh {
  attributes: {
    /** Three numbers (x, y, z) per vertex. */
    position: { array: ArrayLike<number> };
    normal?: { array: ArrayLike<number> };
  };
  index?: { array: ArrayLike<number> };
  /** Red, green and blue, each 0 to 1. */
  color?: ArrayLike<number>;
}

/** The reader's answer; `meshes` is absent when the text could not be read. */
export interface ReaderResult {
  success: boolean;
  meshes?: ReaderMesh[];
}

/** The created reader module. */
export interface StepReader {
  ReadStepFile(content: Uint8Array, params: null): ReaderResult;
}

export const NO_GEOMETRY = "STEP parse produced no geometry";

/**
 * Memoises a reader creation: the first call starts it, and every later call
 * answers the same promise, pending or settled. A failed creation is kept, so
 * every later mount of the page fails with it.
 */
export function readerOnce(create: () => Promise<StepReader>): () => Promise<StepReader> {
  let reader: Promise<StepReader> | undefined;
  return () => (reader ??= create());
}

/**
 * The meshes of a STEP text, read as UTF-8. Throws NO_GEOMETRY when the reader
 * does not succeed or answers no meshes (its `meshes` may be missing).
 */
export function readStepMeshes(reader: StepReader, stepText: string): ReaderMesh[] {
  const result = reader.ReadStepFile(new TextEncoder().encode(stepText), null);
  const meshes = result?.success ? result.meshes : undefined;
  if (!Array.isArray(meshes) || meshes.length === 0) throw new Error(NO_GEOMETRY);
  return meshes;
}
