// The 3D view's scene: the reader's meshes as three.js meshes in one group,
// centred on the origin, with the camera framed on the model and the two
// lights. No renderer and no DOM here (stepViewer.ts adds those), so the scene
// is built and checked under Node.
//
// Units are the model's own (millimetres for STEP from the parts API); s is
// the model's largest extent, and the camera's planes and place scale with it.

import {
  Box3,
  BufferAttribute,
  BufferGeometry,
  Color,
  DirectionalLight,
  Group,
  HemisphereLight,
  Mesh,
  MeshStandardMaterial,
  PerspectiveCamera,
  SRGBColorSpace,
  Scene,
  Vector3,
} from "three";
import { NO_GEOMETRY, type ReaderMesh } from "./stepReader.ts";

export const VIEWER = {
  background: 0x15171c,
  meshColor: 0x9aa7b4,
  metalness: 0.25,
  roughness: 0.6,
  /** Drawing size when the container has no width or height. */
  fallbackSizePx: 400,
  fovDeg: 45,
  hemisphere: { sky: 0xffffff, ground: 0x404040, intensity: 1.2 },
  directional: { color: 0xffffff, intensity: 1, position: [1, 1, 1] as const },
} as const;

export interface StepScene {
  scene: Scene;
  /** Holds every mesh; moved so the model's centre is at the origin. */
  group: Group;
  camera: PerspectiveCamera;
  /** The model's largest extent, or 1 when that is 0. */
  size: number;
}

function geometryOf(mesh: ReaderMesh): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(Float32Array.from(mesh.attributes.position.array), 3));
  const normals = mesh.attributes.normal?.array;
  if (normals) geometry.setAttribute("normal", new BufferAttribute(Float32Array.from(normals), 3));
  if (mesh.index?.array) geometry.setIndex(new BufferAttribute(Uint32Array.from(mesh.index.array), 1));
  if (!normals) geometry.computeVertexNormals();
  return geometry;
}

/** The mesh's own colour (the reader's sRGB components), else the default grey. */
function colourOf(mesh: ReaderMesh): Color {
  const c = mesh.color;
  return c && c.length >= 3 ? new Color().setRGB(c[0], c[1], c[2], SRGBColorSpace) : new Color(VIEWER.meshColor);
}

/** Frees the geometry and every material of every mesh under `root`. */
export function disposeTree(root: Group): void {
  root.traverse((object) => {
    if (!(object instanceof Mesh)) return;
    object.geometry.dispose();
    for (const material of Array.isArray(object.material) ? object.material : [object.material]) material.dispose();
  });
}

/**
 * The scene of `meshes` for a view of `aspect` (width / height). Throws
 * NO_GEOMETRY when the meshes hold no vertex at all, since such a model has
 * no centre to frame.
 */
export function buildStepScene(meshes: readonly ReaderMesh[], aspect: number): StepScene {
  const scene = new Scene();
  scene.background = new Color(VIEWER.background);
  const group = new Group();
  for (const mesh of meshes) {
    const material = new MeshStandardMaterial({
      color: colourOf(mesh),
      metalness: VIEWER.metalness,
      roughness: VIEWER.roughness,
    });
    group.add(new Mesh(geometryOf(mesh), material));
  }
  scene.add(group);

  const box = new Box3().setFromObject(group);
  if (box.isEmpty()) {
    disposeTree(group);
    throw new Error(NO_GEOMETRY);
  }
  group.position.sub(box.getCenter(new Vector3()));
  const extent = box.getSize(new Vector3());
  const size = Math.max(extent.x, extent.y, extent.z) || 1;

  const camera = new PerspectiveCamera(VIEWER.fovDeg, aspect, size / 100, size * 100);
  camera.position.set(1.6 * size, 1.2 * size, 1.6 * size);
  camera.lookAt(0, 0, 0);

  const { sky, ground, intensity } = VIEWER.hemisphere;
  scene.add(new HemisphereLight(sky, ground, intensity));
  const sun = new DirectionalLight(VIEWER.directional.color, VIEWER.directional.intensity);
  sun.position.set(...VIEWER.directional.position);
  scene.add(sun);

  return { scene, group, camera, size };
}
