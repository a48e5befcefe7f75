// Preparing the preview element before the first Footprint tab: once start-up
// has shown the page, at an idle moment with no search waiting for its rows,
// a small footprint (primer.qmfp.json: the pad shapes, lines, arcs, circles,
// polygons and texts a real footprint has) is converted as the tab converts a
// part's footprint data, and a qm-part-preview element shows it until its
// picture is on screen; then it is removed. That is done twice, each round at
// an idle moment of its own (preparePreviewRound). The web view compiles the
// converter's, reader's, painters' and stroke font's code on its first run
// and sets up its canvas drawing and compositing on the first canvases it
// shows; without this the first Footprint tab of a session paid for all of it
// (in the window up to 0.4 s, seconds when the canvas was accelerated). The
// element is drawn nearly transparent, under the page and passing every
// pointer event through, for the few frames it takes.
// Once the page shows a preview of its own (a Symbol or Footprint tab opened
// before the preparation has ended), the preparation gives way at its next
// step: the primer is removed, so the tab never shares its frames with it.
//
// Runs once per page. A failure is logged and ends the preparation, nothing
// else: the first tab then costs what it did without it.

import { afterNextFrame, idleOnce, whenIdle, type WhenIdle } from "../idlePreparation.ts";
import { LOG } from "../strings.ts";
import { footprintPreviewText } from "../kicad/index.ts";
import primer from "./primer.qmfp.json?raw";

/** The name of the performance measure that records the finished preparation. */
export const PREVIEW_PREPARED = "quillmar:part-preview-prepared";
/** The longest the primer's picture may take before the preparation gives up. */
export const PREVIEW_PREPARE_TIMEOUT_MS = 20_000;
/** How many elements show the primer in turn, one round each: the second one's first frame is costly too. */
export const PRIMER_ROUNDS = 2;
/** The element's size: about that of the Footprint tab's element. */
const PRIMER_WIDTH_PX = 480;
const PRIMER_HEIGHT_PX = 440;
/** How often a round looks again at its picture, at the page's previews and at `busy`. */
const POLL_MS = 20;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** The page shows a preview element of its own (a Symbol or Footprint tab): the preparation gives way to it. */
const pageShowsPreview = (doc: Document): boolean => doc.querySelector("qm-part-preview") !== null;

/**
 * One round of the preparation: converts the primer footprint and shows it
 * in a qm-part-preview element until its picture has been drawn, read back
 * (which waits for the drawing to be rasterised), shown for a frame, drawn
 * again (a re-fit) and read back, and shown for two more frames; then it is
 * removed. In the window a session's first canvases each cost more to
 * draw and show than later ones (with an accelerated canvas, up to seconds
 * once), so the page runs PRIMER_ROUNDS rounds, each at an idle moment of
 * its own. The element lives in a closed shadow root of its own host at the
 * end of `doc`'s body, so no look-up of preview elements, the page's or a
 * test tool's, ever finds it. Answers true when the round was shown; false, leaving no element
 * behind, when the element is not defined or when `doc` shows a preview
 * element of its own (checked before the round, while waiting for the
 * picture and after each frame). While `busy` answers true (a search waits
 * for its rows) the round holds before each read-back and the re-fit, and
 * then until the rows' frame has been drawn (untilQuiet), so those costly
 * first ones never run in front of the answer. Rejects when
 * the element shows a message instead, or after `timeoutMs`.
 */
export async function preparePreviewRound(
  doc: Document = document,
  timeoutMs = PREVIEW_PREPARE_TIMEOUT_MS,
  busy: () => boolean = () => false,
): Promise<boolean> {
  // The element's script loads before the page's modules; a page without it has nothing to prepare.
  if (typeof customElements === "undefined" || !customElements.get("qm-part-preview")) return false;
  if (pageShowsPreview(doc)) return false;
  const { text, error } = footprintPreviewText(primer);
  if (text === null) throw new Error(error ?? "no primer footprint");
  return showPrimer(doc, text, timeoutMs, busy);
}

/** One round; answers false when it gave way to a preview of the page's own. */
async function showPrimer(doc: Document, text: string, timeoutMs: number, busy: () => boolean): Promise<boolean> {
  const host = doc.createElement("div");
  host.style.cssText =
    `position:fixed;right:0;bottom:0;width:${PRIMER_WIDTH_PX}px;height:${PRIMER_HEIGHT_PX}px;` +
    "opacity:0.01;pointer-events:none;z-index:-1";
  host.setAttribute("aria-hidden", "true");
  const el = doc.createElement("qm-part-preview");
  el.setAttribute("kind", "fp");
  el.style.cssText = "display:block;width:100%;height:100%";
  el.textContent = text;
  host.attachShadow({ mode: "closed" }).append(el);
  doc.body.append(host);
  /** Waits `count` frames; false as soon as the page shows a preview of its own. */
  const frames = async (count: number): Promise<boolean> => {
    for (let i = 0; i < count; i++) {
      await nextFrame();
      if (pageShowsPreview(doc)) return false;
    }
    return true;
  };
  const quiet = () => untilQuiet(busy, () => pageShowsPreview(doc));
  try {
    const canvas = await drawnCanvas(el, timeoutMs, () => pageShowsPreview(doc));
    if (!canvas || !(await quiet())) return false;
    const readBack = () => canvas.getContext("2d")?.getImageData(0, 0, 1, 1);
    readBack();
    if (!(await frames(1)) || !(await quiet())) return false;
    canvas.dispatchEvent(new MouseEvent("dblclick", { cancelable: true }));
    readBack();
    return await frames(2);
  } finally {
    host.remove();
  }
}

/**
 * Resolves true once `busy` answers false, looking again every POLL_MS; when
 * it had to wait, only after the page's next frame has been drawn as well
 * (`frameDrawn`), so that what the page was busy with, a search's rows, is
 * on screen before the costly step that follows. Resolves false as soon as
 * `givingWay` answers true.
 */
export async function untilQuiet(
  busy: () => boolean,
  givingWay: () => boolean,
  frameDrawn: (run: () => void) => void = afterNextFrame,
): Promise<boolean> {
  if (!busy()) return true;
  do {
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    if (givingWay()) return false;
  } while (busy());
  await new Promise<void>((resolve) => frameDrawn(resolve));
  return !givingWay();
}

/**
 * The element's canvas once its picture is drawn (the hint shown), or null
 * as soon as `givingWay` answers true; rejects on a message or after `timeoutMs`.
 */
async function drawnCanvas(el: HTMLElement, timeoutMs: number, givingWay: () => boolean): Promise<HTMLCanvasElement | null> {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    if (givingWay()) return null;
    const root = el.shadowRoot;
    const message = root?.querySelector(".box > .msg")?.textContent;
    if (message) throw new Error(message);
    const canvas = root?.querySelector<HTMLCanvasElement>(".box > canvas");
    if (canvas && root?.querySelector<HTMLElement>(".hint")?.style.visibility === "visible") return canvas;
    if (performance.now() > deadline) throw new Error("the primer footprint was not drawn in time");
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

/**
 * The preparation trigger (idleOnce): the first call runs `rounds` calls of
 * `prepare`, one per idle moment, each after the last has finished, and
 * records PREVIEW_PREPARED after the last; a round that prepared nothing (or
 * gave way) ends it unrecorded. Then it calls `then` (also after a failure,
 * which is logged), so that the page's other preparations do not hold up
 * this short one; every later call does nothing. Never throws and never
 * rejects.
 */
export function previewPreparation(
  prepare: () => Promise<boolean> = preparePreviewRound,
  idle: WhenIdle = whenIdle,
  then: () => void = () => {},
  rounds: number = PRIMER_ROUNDS,
): () => void {
  return idleOnce([{ run: prepare, times: rounds, measure: PREVIEW_PREPARED, failed: LOG.previewPrepareFailed }], idle, then);
}
