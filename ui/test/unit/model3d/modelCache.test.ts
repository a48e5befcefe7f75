// The kept meshes of the models shown last: bytes counted from the parts'
// arrays, the bound held by letting the least recently used go.
import { describe, expect, test } from "vitest";
import { ModelCache, partsBytes } from "../../../src/lib/model3d/modelCache.ts";
import type { ModelPart } from "../../../src/lib/model3d/modelParts.ts";

/** A model of one part with `vertices` vertices (12 bytes each for positions and for normals) and `indices` indices. */
const model = (vertices: number, indices = 0): ModelPart[] => [
  {
    color: null,
    position: new Float32Array(3 * vertices),
    normal: new Float32Array(3 * vertices),
    index: indices ? new Uint32Array(indices) : null,
  },
];

describe("the kept meshes", () => {
  test("count the bytes of every part's positions, normals and indices", () => {
    expect(partsBytes([...model(10, 6), ...model(2)])).toBe(10 * 24 + 6 * 4 + 2 * 24);
  });

  test.each([
    { name: "the least recently put goes first", steps: ["a", "b", "c", "d"], kept: ["b", "c", "d"] },
    { name: "a model shown again is the most recent", steps: ["a", "b", "c", "get a", "d"], kept: ["c", "a", "d"] },
    { name: "putting a kept key again replaces it", steps: ["a", "b", "a", "c", "d"], kept: ["a", "c", "d"] },
    { name: "looking up an absent key changes nothing", steps: ["a", "b", "get x", "c", "d"], kept: ["b", "c", "d"] },
  ])("$name", ({ steps, kept }) => {
    // Room for three models of 100 vertices (2,400 bytes each).
    const cache = new ModelCache(3 * 2400);
    for (const step of steps) {
      if (step.startsWith("get ")) cache.get(step.slice(4));
      else cache.put(step, model(100));
    }
    expect(cache.keys()).toEqual(kept);
    expect(cache.bytes).toBe(kept.length * 2400);
    for (const key of kept) expect(cache.get(key)).toBeDefined();
  });

  test("a large model makes room by letting as many go as it needs; one above the whole bound is not kept", () => {
    const cache = new ModelCache(10_000);
    for (const key of ["a", "b", "c", "d"]) cache.put(key, model(100));
    const large = model(250);
    cache.put("large", large);
    expect(cache.keys()).toEqual(["d", "large"]);
    expect(cache.get("large")).toBe(large);
    expect(cache.bytes).toBe(2400 + 6000);

    cache.put("huge", model(500));
    expect(cache.keys()).toEqual(["d", "large"]);
    expect(cache.get("huge")).toBeUndefined();
    expect(cache.bytes).toBe(2400 + 6000);
  });
});
