// The 3D viewer: a STEP text shown as a lit, orbitable scene on WebGL. This is
// the separately loaded module of the page (modelTab.svelte.ts imports it on
// the first use of the 3D tab), so three.js and the orbit controls stay out of
// the page's start-up load. The STEP reader (pageReader.ts) is a chunk of its
// own that this module imports; it reads in a worker, and the page may have
// loaded and prepared it already, at idle.
//
// The page keeps one renderer (and so one WebGL context) for its views: its
// first drawing compiles the material's shader program and sets up the
// context, which costs a first view about as much as the rest of the drawing.
// prepareViewer() does that at idle, before the first view, with a small
// model of its own (two boxes, one of a colour and one of the default grey),
// so it needs no read and a failed reader's preparation leaves it whole (it
// follows that preparation: readerPreparation.ts); the prepared scene is kept
// for the page's life, so its shader program stays compiled for the views'
// meshes, which use the same material and lights. It also makes the drawing
// buffer at the size the 3D tab's area will have, and builds and draws the
// small model several times, so that the first view neither makes the buffer again nor
// runs the scene's and the drawing's code for the first time. A mount while
// another view holds the page's renderer (overlapping loads of the 3D tab)
// gets a renderer of its own, disposed with its view.
//
// Reading and showing are two steps (readModel, mountModelViewer), so that
// the 3D tab can show a model it has shown before from its kept parts
// (modelCache.ts) without reading it again.

import { WebGLRenderer } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { readModel } from "./pageReader.ts";
import { vertexNormals, type ModelPart } from "./modelParts.ts";
import type { ViewSize } from "./modelViewSize.ts";
import { VIEWER, buildStepScene, disposeTree, type StepScene } from "./stepScene.ts";

let pageRenderer: WebGLRenderer | undefined;
let pageRendererTaken = false;
/** The prepared scene, kept so that its shader program is not released. */
let preparedScene: StepScene | undefined;

/**
 * Scenes of the small model the preparation builds and draws beyond the kept
 * one: the web view optimises the code of both once it has run a few times,
 * which a single drawing leaves to the first view.
 */
export const PREPARED_DRAWS = 10;

export { readModel };

const PREPARED_CANVAS_STYLE =
  "position: fixed; left: 0; top: 0; width: 1px; height: 1px; opacity: 0.01; pointer-events: none";

const nextFrames = async (n: number): Promise<void> => {
  for (let i = 0; i < n; i++) await new Promise<void>((r) => requestAnimationFrame(() => r()));
};

interface TakenRenderer {
  renderer: WebGLRenderer;
  /** Gives the page's renderer back, or disposes a view's own renderer with its context; removes the canvas. */
  release(): void;
}

/** The page's renderer when no view holds it, else a new one of the view's own. Throws when WebGL is unavailable. */
function takeRenderer(): TakenRenderer {
  if (!pageRendererTaken) {
    const renderer = (pageRenderer ??= new WebGLRenderer({ antialias: true }));
    pageRendererTaken = true;
    return {
      renderer,
      release: () => {
        renderer.domElement.remove();
        pageRendererTaken = false;
      },
    };
  }
  const renderer = new WebGLRenderer({ antialias: true });
  return {
    renderer,
    release: () => {
      renderer.dispose();
      // dispose() keeps the context; without this, overlapping views could
      // run out of the web view's WebGL contexts.
      renderer.forceContextLoss();
      renderer.domElement.remove();
    },
  };
}

/** A box of one colour (null: the default grey), as the reader's parts hold triangles: indexed, with normals. */
function boxPart(color: ModelPart["color"], at: number): ModelPart {
  const position = new Float32Array(24);
  for (let v = 0; v < 8; v++) position.set([at + (v & 1), (v >> 1) & 1, (v >> 2) & 1], 3 * v);
  // Two triangles per side, wound outwards.
  const index = Uint32Array.from([0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5]);
  return { color, position, normal: vertexNormals(position, index), index };
}

/** The model the viewer's preparation draws. */
export const PREPARED_MODEL: readonly ModelPart[] = [boxPart([0.1, 0.1, 0.1], 0), boxPart(null, 2)];

/**
 * Creates the page's renderer and draws PREPARED_MODEL with it, so that the
 * first view finds the context set up, the shader program compiled,
 * the drawing buffer made at `size` (the CSS size the first view will draw
 * at; 1 by 1 when null) and the canvas presented once: drawn
 * PREPARED_DRAWS + 1 times, then shown for two frames in the page's corner, 1
 * by 1 CSS pixels large and all but transparent. Does nothing after the first
 * success, or while a view holds the renderer.
 */
export async function prepareViewer(size: ViewSize | null = null): Promise<void> {
  if (preparedScene || pageRendererTaken) return;
  const parts = PREPARED_MODEL;
  const { width, height } = size ?? { width: 1, height: 1 };
  const prepared = buildStepScene(parts, width / height);
  const { renderer, release } = takeRenderer();
  const canvas = renderer.domElement;
  try {
    // As mountModelViewer sizes it, but leaving the element's CSS size alone.
    renderer.setPixelRatio(window.devicePixelRatio);
    renderer.setSize(width, height, false);
    // The kept scene first: it holds the shader program, which the other
    // scenes share and so do not release when they are disposed.
    renderer.render(prepared.scene, prepared.camera);
    for (let i = 0; i < PREPARED_DRAWS; i++) {
      const again = buildStepScene(parts, width / height);
      renderer.render(again.scene, again.camera);
      disposeTree(again.group);
    }
    // Shown for two frames, so that the web view sets up the canvas's
    // presentation before the first view.
    canvas.style.cssText = PREPARED_CANVAS_STYLE;
    document.body.append(canvas);
    await nextFrames(2);
  } finally {
    canvas.style.cssText = "";
    release();
  }
  preparedScene = prepared;
}

/**
 * Shows `stepText` in `container` and answers the viewer's dispose function:
 * the text is read in the reader's worker (readModel; the page goes on
 * meanwhile), then shown as mountModelViewer shows it. Fails with "STEP parse
 * produced no geometry" for a text without meshes, with the cause when the
 * reader cannot be created or WebGL is unavailable, or with an AbortError
 * once `signal` aborts during the read (the read is stopped then); nothing is
 * left in the container then.
 */
export async function mountStepViewer(container: HTMLElement, stepText: string, signal?: AbortSignal): Promise<() => void> {
  return mountModelViewer(container, await readModel(stepText, signal));
}

/**
 * Shows a model's parts (as readModel answers them, read now or kept from an
 * earlier view) in `container` and answers the viewer's dispose function. The
 * parts' arrays are drawn as they are and left untouched, so they can be
 * shown again. Draws at the container's client size (400 for a side of 0) and
 * follows the window's resizes. Fails with "STEP parse produced no geometry"
 * for parts without a vertex, or with the cause when WebGL is unavailable;
 * nothing is left in the container then.
 *
 * Dispose stops the animation loop, drops the resize listener, frees the
 * controls, every geometry and material, gives the page's renderer back (a
 * renderer of the view's own is freed with its WebGL context) and removes the
 * canvas. Calling it again does nothing.
 */
export async function mountModelViewer(container: HTMLElement, parts: readonly ModelPart[]): Promise<() => void> {
  const sizeOf = () => ({
    width: container.clientWidth || VIEWER.fallbackSizePx,
    height: container.clientHeight || VIEWER.fallbackSizePx,
  });
  const { width, height } = sizeOf();
  const { scene, group, camera } = buildStepScene(parts, width / height);

  let taken: TakenRenderer;
  try {
    taken = takeRenderer();
  } catch (e) {
    disposeTree(group);
    throw e;
  }
  const { renderer, release } = taken;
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
    release();
  };
}
