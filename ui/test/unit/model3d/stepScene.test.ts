// Scene building from real reader output (occt-import-js under Node) and from
// hand-made meshes: the model stood up (Z up), centring, the size s, camera
// placement, colours, normals, and the answers that hold no geometry.
//
// Fixtures: box.step is written by fixtures/make-box.mjs; sim-chip-capacitor.step
// is the parts API simulator's model of a 0603 capacitor (GET /step/6 from a
// `gen-library --parts 300 --seed 5` library): a ceramic body and two metal
// terminals, each its own coloured solid.
import { readFileSync } from "node:fs";
import occtimportjs from "occt-import-js";
import { Mesh, MeshStandardMaterial, Box3, Vector3, type HemisphereLight, type DirectionalLight } from "three";
import { beforeAll, describe, expect, test, vi } from "vitest";
import {
  NO_GEOMETRY,
  READER_PARAMS,
  readStepMeshes,
  readerOnce,
  type ReaderMesh,
  type StepReader,
} from "../../../src/lib/model3d/stepReader.ts";
import { modelParts } from "../../../src/lib/model3d/modelParts.ts";
import { VIEWER, buildStepScene as buildPartsScene, disposeTree } from "../../../src/lib/model3d/stepScene.ts";

/** The scene of the reader's meshes, regrouped by colour as the worker answers them. */
const buildStepScene = (meshes: readonly ReaderMesh[], aspect: number) => buildPartsScene(modelParts(meshes), aspect);

const fixture = (name: string) => readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8");
const meshesOf = (built: ReturnType<typeof buildStepScene>) => built.group.children as Mesh[];
/** Where the model's point (x, y, z) lies in the scene. */
const sceneOf = (built: ReturnType<typeof buildStepScene>, x: number, y: number, z: number) => {
  built.scene.updateMatrixWorld(true);
  return built.group.localToWorld(new Vector3(x, y, z));
};
const materialOf = (mesh: Mesh) => mesh.material as MeshStandardMaterial;
const worldBox = (built: ReturnType<typeof buildStepScene>) => {
  built.scene.updateMatrixWorld(true);
  return new Box3().setFromObject(built.group);
};
const near = (v: Vector3, x: number, y: number, z: number) => {
  expect(v.x).toBeCloseTo(x, 5);
  expect(v.y).toBeCloseTo(y, 5);
  expect(v.z).toBeCloseTo(z, 5);
};

// Compiling the reader's 7.6 MB WebAssembly module and its first read take
// seconds on a busy machine.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 120_000 });

let reader: StepReader;
beforeAll(async () => {
  reader = (await occtimportjs()) as StepReader;
});

describe("scene of a STEP model", () => {
  test("a box is stood up Z up, centred, framed by its largest extent and drawn in the default grey", () => {
    // The box spans (1, 2, 3) to (3, 6, 9): centre (2, 4, 6), extents 2, 4, 6.
    // Model Z is the scene's up (Y), model Y runs into the screen (-Z).
    const built = buildStepScene(readStepMeshes(reader, fixture("box.step")), 2);
    near(built.group.position, -2, -6, 4);
    near(worldBox(built).getCenter(new Vector3()), 0, 0, 0);
    near(worldBox(built).getSize(new Vector3()), 2, 6, 4);
    near(sceneOf(built, 2, 4, 9), 0, 3, 0);
    near(sceneOf(built, 2, 6, 6), 0, 0, -2);
    expect(built.size).toBeCloseTo(6, 5);
    near(built.camera.position, 9.6, 7.2, 9.6);
    expect(built.camera).toMatchObject({ fov: 45, aspect: 2 });
    expect(built.camera.near).toBeCloseTo(0.06, 6);
    expect(built.camera.far).toBeCloseTo(600, 6);
    expect((built.scene.background as { getHex(): number }).getHex()).toBe(0x15171c);

    const [mesh] = meshesOf(built);
    expect(meshesOf(built)).toHaveLength(1);
    expect(materialOf(mesh)).toMatchObject({ metalness: 0.25, roughness: 0.6 });
    expect(materialOf(mesh).color.getHex()).toBe(VIEWER.meshColor);
    expect(mesh.geometry.getAttribute("position").count).toBe(24);
    expect(mesh.geometry.getAttribute("normal").count).toBe(24);
    expect(mesh.geometry.getIndex()!.count).toBe(36);
  });

  test("the lights: hemisphere white over dark grey at 1.2, a white directional light at (1, 1, 1)", () => {
    const built = buildStepScene(readStepMeshes(reader, fixture("box.step")), 1);
    const hemi = built.scene.children.find((o) => o.type === "HemisphereLight") as HemisphereLight;
    const sun = built.scene.children.find((o) => o.type === "DirectionalLight") as DirectionalLight;
    expect([hemi.color.getHex(), hemi.groundColor.getHex(), hemi.intensity]).toEqual([0xffffff, 0x404040, 1.2]);
    expect([sun.color.getHex(), sun.intensity]).toEqual([0xffffff, 1]);
    near(sun.position, 1, 1, 1);
  });

  test("a headlight rides with the camera, shining where it looks; every surface glows faintly", () => {
    const built = buildStepScene(readStepMeshes(reader, fixture("box.step")), 1);
    const headlight = built.camera.children.find((o) => o.type === "DirectionalLight") as DirectionalLight;
    expect(headlight.intensity).toBe(VIEWER.headlight.intensity);
    expect(built.camera.parent).toBe(built.scene);
    built.scene.updateMatrixWorld(true);
    const shines = headlight.target.getWorldPosition(new Vector3()).sub(headlight.getWorldPosition(new Vector3())).normalize();
    const looks = built.camera.getWorldDirection(new Vector3());
    near(shines, looks.x, looks.y, looks.z);
    const { r, g, b } = materialOf(meshesOf(built)[0]).emissive;
    expect([r, g, b]).toEqual([VIEWER.glow, VIEWER.glow, VIEWER.glow]);
  });

  test("a coloured model with several bodies keeps each body's colour, one mesh per colour", () => {
    // A ceramic body (0.72, 0.58, 0.38) and two terminals (0.82 grey) in the
    // file's sRGB; the reader answers them linear, and the material shows the
    // file's colour again.
    const meshes = readStepMeshes(reader, fixture("sim-chip-capacitor.step"));
    const built = buildStepScene(meshes, 1);
    expect(meshes.length).toBe(3);
    expect(meshesOf(built)).toHaveLength(2);
    const srgb = meshesOf(built).map((m) => materialOf(m).color.getHexString());
    expect(srgb).toEqual(["b89461", "d1d1d1"]);
    meshesOf(built).forEach((mesh, i) => {
      const linear = meshes[i].color!;
      const c = materialOf(mesh).color;
      expect([c.r, c.g, c.b]).toEqual(Array.from(linear, (v) => expect.closeTo(v, 6)));
    });
    const vertices = (ms: readonly ReaderMesh[]) => ms.reduce((n, m) => n + m.attributes.position.array.length / 3, 0);
    expect(meshesOf(built)[1].geometry.getAttribute("position").count).toBe(vertices(meshes.slice(1)));
    near(worldBox(built).getCenter(new Vector3()), 0, 0, 0);
    const extent = worldBox(built).getSize(new Vector3());
    expect(built.size).toBeCloseTo(Math.max(extent.x, extent.y, extent.z), 5);
  });

  test("a single point has no extent, so s is 1; missing normals are computed", () => {
    const point: ReaderMesh = { attributes: { position: { array: [5, -2, 7] } } };
    const built = buildStepScene([point], 1);
    expect(built.size).toBe(1);
    near(built.group.position, -5, -7, -2);
    near(sceneOf(built, 5, -2, 7), 0, 0, 0);
    near(built.camera.position, 1.6, 1.2, 1.6);
    expect([built.camera.near, built.camera.far]).toEqual([0.01, 100]);
    expect(meshesOf(built)[0].geometry.getAttribute("normal")).toBeDefined();
  });

  test("a triangle without normals or index gets its face normal; a given colour wins over the grey", () => {
    const triangle: ReaderMesh = { attributes: { position: { array: [0, 0, 0, 1, 0, 0, 0, 1, 0] } }, color: [1, 0, 0] };
    const [mesh] = meshesOf(buildStepScene([triangle], 1));
    const normal = mesh.geometry.getAttribute("normal");
    expect([normal.getX(0), normal.getY(0), normal.getZ(0)]).toEqual([0, 0, 1]);
    expect(mesh.geometry.getIndex()).toBeNull();
    expect(materialOf(mesh).color.getHex()).toBe(0xff0000);
  });

  test("meshes without a single vertex are no geometry", () => {
    expect(() => buildStepScene([{ attributes: { position: { array: [] } } }], 1)).toThrow(NO_GEOMETRY);
  });

  test("disposing the tree frees every geometry and every material, one or a list", () => {
    const built = buildStepScene(readStepMeshes(reader, fixture("box.step")), 1);
    const extra = new Mesh(meshesOf(built)[0].geometry.clone(), [new MeshStandardMaterial(), new MeshStandardMaterial()]);
    built.group.add(extra);
    const disposed = vi.fn();
    built.group.traverse((o) => {
      if (!(o instanceof Mesh)) return;
      o.geometry.addEventListener("dispose", disposed);
      for (const m of [o.material].flat()) m.addEventListener("dispose", disposed);
    });
    disposeTree(built.group);
    expect(disposed).toHaveBeenCalledTimes(5);
  });
});

describe("reading STEP text", () => {
  test.each([
    { name: "garbage text (meshes absent)", read: (r: StepReader) => r.ReadStepFile(new TextEncoder().encode("not a STEP file"), null) },
    { name: "success without meshes", read: () => ({ success: true }) },
    { name: "success with an empty list", read: () => ({ success: true, meshes: [] }) },
    { name: "failure with meshes", read: () => ({ success: false, meshes: [{ attributes: { position: { array: [0, 0, 0] } } }] }) },
  ])("$name is no geometry", ({ read }) => {
    const fake: StepReader = { ReadStepFile: () => read(reader) };
    expect(() => readStepMeshes(fake, "x")).toThrow(NO_GEOMETRY);
  });

  test("the text reaches the reader as UTF-8, with the viewer's tessellation", () => {
    const ReadStepFile = vi.fn(() => ({ success: true, meshes: [{ attributes: { position: { array: [0, 0, 0] } } }] }));
    readStepMeshes({ ReadStepFile }, "Ω");
    expect(ReadStepFile).toHaveBeenCalledWith(new Uint8Array([0xce, 0xa9]), READER_PARAMS);
    expect(READER_PARAMS).toEqual({ linearDeflectionType: "bounding_box_ratio", linearDeflection: 0.002, angularDeflection: 1 });
  });

  test("the reader is created once; a pending creation is shared and a failed one is kept", async () => {
    const create = vi.fn(() => Promise.resolve({} as StepReader));
    const get = readerOnce(create);
    const [a, b] = await Promise.all([get(), get()]);
    expect(a).toBe(b);
    expect(await get()).toBe(a);
    expect(create).toHaveBeenCalledTimes(1);

    const failing = vi.fn(() => Promise.reject(new Error("no wasm")));
    const broken = readerOnce(failing);
    await expect(broken()).rejects.toThrow("no wasm");
    await expect(broken()).rejects.toThrow("no wasm");
    expect(failing).toHaveBeenCalledTimes(1);
  });
});
