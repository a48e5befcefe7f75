// The meshes of the 3D models shown last, kept for the page's life within a
// memory bound, so that a model shown again (another visit of its 3D tab, a
// look at the Footprint tab and back) is drawn from them at once instead of
// being read from its STEP text again, which takes seconds for a large one.
// The least recently shown model goes first once the bound is passed. The
// bytes counted are those of the parts' typed arrays (positions, normals,
// indices), which is what the kept meshes hold; the STEP texts themselves
// stay in the tab's STEP cache.
//
// No three.js and no DOM: the parts are the reader's (modelParts.ts), which
// every view builds its scene from without copying them.

import type { ModelPart } from "./modelParts.ts";

/** The page's bound: about twenty 1 MB models of chips, or a few of the largest connectors. */
export const MODEL_CACHE_BYTES = 256 * 1024 * 1024;

/** The bytes of the parts' arrays. */
export const partsBytes = (parts: readonly ModelPart[]): number =>
  parts.reduce((sum, p) => sum + p.position.byteLength + p.normal.byteLength + (p.index?.byteLength ?? 0), 0);

interface Entry {
  parts: readonly ModelPart[];
  bytes: number;
}

export class ModelCache {
  readonly boundBytes: number;
  /** In order of use, the least recent first. */
  #entries = new Map<string, Entry>();
  #bytes = 0;

  constructor(boundBytes: number = MODEL_CACHE_BYTES) {
    this.boundBytes = boundBytes;
  }

  /** The bytes kept now. */
  get bytes(): number {
    return this.#bytes;
  }

  /** The kept keys, the least recently used first. */
  keys(): string[] {
    return [...this.#entries.keys()];
  }

  /** The parts kept for `key`, which become the most recently used; undefined when none are kept. */
  get(key: string): readonly ModelPart[] | undefined {
    const entry = this.#entries.get(key);
    if (!entry) return undefined;
    this.#entries.delete(key);
    this.#entries.set(key, entry);
    return entry.parts;
  }

  /**
   * Keeps `parts` for `key` as the most recently used (in place of what was
   * kept for it), then lets the least recently used go until the bound
   * holds. Parts larger than the whole bound are not kept (and nothing else
   * goes for them).
   */
  put(key: string, parts: readonly ModelPart[]): void {
    this.#drop(key);
    const bytes = partsBytes(parts);
    if (bytes > this.boundBytes) return;
    this.#entries.set(key, { parts, bytes });
    this.#bytes += bytes;
    for (const oldest of this.#entries.keys()) {
      if (this.#bytes <= this.boundBytes) break;
      this.#drop(oldest);
    }
  }

  #drop(key: string): void {
    const entry = this.#entries.get(key);
    if (!entry) return;
    this.#entries.delete(key);
    this.#bytes -= entry.bytes;
  }
}
