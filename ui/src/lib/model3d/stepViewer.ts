// The 3D viewer: a STEP text shown as a lit, orbitable scene on WebGL. This is
// the separately loaded module of the page (modelTab.svelte.ts imports it on
// the first use of the 3D tab), so three.js and the orbit controls stay out of
// the page's start-up load. The STEP reader (pageReader.ts) is a chunk of its
// own that this module imports; the page may have loaded and created it
// already, at idle.

import { WebGLRenderer } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { pageReader } from "./pageReader.ts";
import { readStepMeshes } from "./stepReader.ts";
import { VIEWER, buildStepScene, disposeTree } from "./stepScene.ts";

/**
 * Shows `stepText` in `container` and answers the viewer's dispose function.
 * Draws at the container's client size (400 for a side of 0) and follows the
 * window's resizes. Fails with "STEP parse produced no geometry" for a text
 * without meshes, or with the cause when the reader cannot be created or
 * WebGL is unavailable; nothing is left in the container then.
 *
 * Dispose stops the animation loop, drops the resize listener, frees the
 * controls, every geometry and material, and the renderer with its WebGL
 * context, and removes the canvas. Calling it again does nothing.
 */
export async function mountStepViewer(container: HTMLElement, stepText: string): Promise<() => void> {
  const meshes = readStepMeshes(await pageReader(), stepText);
  const sizeOf = () => ({
    width: container.clientWidth || VIEWER.fallbackSizePx,
    height: container.clientHeight || VIEWER.fallbackSizePx,
  });
  const { width, height } = sizeOf();
  const { scene, group, camera } = buildStepScene(meshes, width / height);

  let renderer: WebGLRenderer;
  try {
    renderer = new WebGLRenderer({ antialias: true });
  } catch (e) {
    disposeTree(group);
    throw e;
  }
  renderer.setPixelRatio(window.devicePixelRatio);
  renderer.setSize(width, height);
  container.appendChild(renderer.domElement);

  const controls = new OrbitControls(camera, renderer.domElement);
  controls.enableDamping = true;

  let running = true;
  let frame = 0;
  const draw = () => {
    if (!running) return;
    frame = requestAnimationFrame(draw);
    controls.update();
    renderer.render(scene, camera);
  };
  frame = requestAnimationFrame(draw);

  const onResize = () => {
    const next = sizeOf();
    camera.aspect = next.width / next.height;
    camera.updateProjectionMatrix();
    renderer.setSize(next.width, next.height);
  };
  window.addEventListener("resize", onResize);

  return () => {
    if (!running) return;
    running = false;
    cancelAnimationFrame(frame);
    window.removeEventListener("resize", onResize);
    controls.dispose();
    disposeTree(group);
    renderer.dispose();
    // dispose() keeps the context; without this, repeated visits of the tab
    // run out of the web view's WebGL contexts.
    renderer.forceContextLoss();
    renderer.domElement.remove();
  };
}
