// The STEP reader's primer (primer.step, read at idle before the first 3D
// view): the committed file is its generator's output, and the reader turns
// every solid of it into a mesh with its colours on its faces, so a slip in
// the generator cannot quietly leave part of the reader's code cold.
import { readFileSync } from "node:fs";
import occtimportjs from "occt-import-js";
import { describe, expect, test } from "vitest";
import { readStepMeshes, type StepReader } from "../../../src/lib/model3d/stepReader.ts";
import { modelParts } from "../../../src/lib/model3d/modelParts.ts";
import { primerText } from "./fixtures/make-primer.mjs";

const committed = readFileSync(new URL("../../../src/lib/model3d/primer.step", import.meta.url), "utf8");

describe("the reader's primer", () => {
  test("is the generator's output", () => {
    expect(committed).toBe(primerText());
  });

  test("reads as nine solids, every face coloured, in three colours", async () => {
    const reader = (await occtimportjs()) as StepReader;
    const meshes = readStepMeshes(reader, committed);
    expect(meshes).toHaveLength(9);
    const faces = meshes.flatMap((m) => m.brep_faces ?? []);
    // body 6, two gull-wing leads 18 each, two round leads, a cone, a ball and a bend 3 each, the B-spline block 6
    expect(faces).toHaveLength(6 + 2 * 18 + 5 * 3 + 6);
    expect(faces.every((f) => f.color !== null)).toBe(true);
    for (const mesh of meshes) expect(mesh.index!.array.length).toBeGreaterThan(0);
    expect(modelParts(meshes)).toHaveLength(3);
    const kinds = ["PLANE", "CYLINDRICAL_SURFACE", "CONICAL_SURFACE", "SPHERICAL_SURFACE", "TOROIDAL_SURFACE",
      "B_SPLINE_SURFACE_WITH_KNOTS", "B_SPLINE_CURVE_WITH_KNOTS", "CIRCLE", "LINE"];
    for (const kind of kinds) expect(committed).toContain(`=${kind}(`);
  });
});
