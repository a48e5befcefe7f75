// The 3D view's scene: the model's parts (one per colour, modelParts.ts) as
// three.js meshes in one group, stood up and centred on the origin, with the
// camera framed on the model and the lights. No renderer and no DOM here
// (stepViewer.ts adds those), so the scene is built and checked under Node.
//
// Units are the model's own (millimetres for STEP from the parts API); s is
// the model's largest extent, and the camera's planes and place scale with it.
//
// ECAD models are drawn with Z up, the board being the XY plane; the scene,
// its camera and its orbit controls have Y up. The group turns the model a
// quarter about X (model Z to scene Y, model Y to scene -Z), so a part sits
// on the board plane and the camera at (1.6 s, 1.2 s, 1.6 s) sees it from the
// front right and above, as KiCad's 3D viewer does.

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
  Scene,
  Vector3,
} from "three";
import type { ModelPart } from "./modelParts.ts";
import { NO_GEOMETRY } from "./stepReader.ts";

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
  /**
   * A light that moves with the camera, shining where it looks: the faces
   * turned to the viewer stay lit from every side the model is orbited to,
   * and a black body (KiCad's are sRGB 0.15) shows its shape and highlights
   * against the dark background.
   */
  headlight: { color: 0xffffff, intensity: 1.5 },
  /**
   * A faint glow of every surface (linear), the same from every side: light
   * scales with a surface's colour, so it cannot lift KiCad's black bodies
   * (0.019 linear) off the background alone; this lifts them to about sRGB
   * 50 to 70 while a lit silver lead gains a few per cent.
   */
  glow: 0.035,
} as const;

export interface StepScene {
  scene: Scene;
  /** Holds every mesh; moved so the model's centre is at the origin. */
  group: Group;
  camera: PerspectiveCamera;
  /** The model's largest extent, or 1 when that is 0. */
  size: number;
}

/** The part's arrays, used as they are (not copied). */
function geometryOf(part: ModelPart): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(part.position, 3));
  geometry.setAttribute("normal", new BufferAttribute(part.normal, 3));
  if (part.index) geometry.setIndex(new BufferAttribute(part.index, 1));
  return geometry;
}

/**
 * The part's colour, else the default grey. The reader gives linear
 * components (a STEP file's 0.72 arrives as 0.477), three.js's working space.
 */
const colourOf = (part: ModelPart): Color =>
  part.color ? new Color().setRGB(part.color[0], part.color[1], part.color[2]) : new Color(VIEWER.meshColor);

/** Frees the geometry and every material of every mesh under `root`. */
export function disposeTree(root: Group): void {
  root.traverse((object) => {
    if (!(object instanceof Mesh)) return;
    object.geometry.dispose();
    for (const material of Array.isArray(object.material) ? object.material : [object.material]) material.dispose();
  });
}

/**
 * The scene of `parts` for a view of `aspect` (width / height). Throws
 * NO_GEOMETRY when the parts hold no vertex at all, since such a model has
 * no centre to frame.
 */
export function buildStepScene(parts: readonly ModelPart[], aspect: number): StepScene {
  const scene = new Scene();
  scene.background = new Color(VIEWER.background);
  const group = new Group();
  group.rotation.x = -Math.PI / 2;
  for (const part of parts) {
    const material = new MeshStandardMaterial({
      color: colourOf(part),
      metalness: VIEWER.metalness,
      roughness: VIEWER.roughness,
      emissive: new Color().setScalar(VIEWER.glow),
    });
    group.add(new Mesh(geometryOf(part), material));
  }
  scene.add(group);

  group.updateMatrixWorld(true);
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
  const headlight = new DirectionalLight(VIEWER.headlight.color, VIEWER.headlight.intensity);
  // From the camera along its view (a directional light stands at (0, 1, 0) unless told).
  headlight.position.set(0, 0, 0);
  headlight.target.position.set(0, 0, -1);
  camera.add(headlight, headlight.target);
  scene.add(camera);

  return { scene, group, camera, size };
}
