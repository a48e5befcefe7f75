// Preparing the 3D tab before its first view: the reader's preparation, then
// the viewer's.
//
// The reader's: once the page has shown its first search results, at an idle
// moment, the reader chunk is loaded, the reader's worker started (it
// compiles the WebAssembly file at once) and a small model read in it
// (pageReader.ts), so the first 3D view costs close to what a later one does:
// the first read of a reader runs code the web view has not run before. It
// hardly uses the page's thread, so it starts beside the preview element's
// preparation; the read runs in the worker, so it waits for no idle moment of
// the page beyond the first, and a 3D view opened meanwhile waits for at most
// the one read in progress (pageReader.ts).
//
// The viewer's: once both the reader's and the preview element's preparations
// have ended (it draws on the page's thread, which the preview element's
// preparation and the user's first tabs use), at an idle moment, the viewer's
// chunk with three.js is loaded and draws a small model of its own with the
// page's renderer at the size of the 3D tab's drawing area (stepViewer.ts),
// so that the first view neither loads the chunk nor sets up WebGL and its
// buffers. It needs no read, so a failed reader's preparation leaves it
// whole.
//
// Each runs once per page, whatever number of searches follow, and is never
// part of the page's start-up load. A failure is logged and ends that
// preparation, nothing else: the 3D tab then loads as without it.

import { LOG } from "../strings.ts";
import { idleOnce, whenAllCalled, whenIdle, type WhenIdle } from "../idlePreparation.ts";
import { expectedModelViewSize } from "./modelViewSize.ts";

/** The name of the performance measure that records the reader's finished preparation. */
export const READER_PREPARED = "quillmar:step-reader-prepared";
/** The name of the measure that records the viewer's finished preparation. */
export const VIEWER_PREPARED = "quillmar:step-viewer-prepared";

/**
 * Reads of the small model. With its WebAssembly compiled up front (the
 * application starts WebKitGTK so) the reads after the first take as long
 * as each other in the window; the first takes the compile and the code's
 * first run.
 */
export const PRIMER_READS = 1;

const primePageReader = async (): Promise<void> => (await import("./pageReader.ts")).primeReader();
const prepareStepViewer = async (): Promise<void> =>
  (await import("./stepViewer.ts")).prepareViewer(expectedModelViewSize());

/** `reads` calls of `prime`, each once the last has finished. */
async function primeRepeatedly(prime: () => Promise<void>, reads: number): Promise<void> {
  for (let i = 0; i < reads; i++) await prime();
}

/**
 * The reader's preparation trigger (idleOnce): the first call schedules, at
 * one idle moment, `reads` calls of `prime`, each as soon as the last has
 * finished, and records READER_PREPARED after the last; `then` follows,
 * however it ended. Every later call does nothing. A failure is logged and
 * ends the preparation. Never throws and never rejects.
 */
export function readerPreparation(
  prime: () => Promise<void> = primePageReader,
  idle: WhenIdle = whenIdle,
  reads: number = PRIMER_READS,
  then: () => void = () => {},
): () => void {
  const steps = [{ run: () => primeRepeatedly(prime, reads), measure: READER_PREPARED, failed: LOG.readerPrepareFailed }];
  return idleOnce(steps, idle, then);
}

/**
 * The viewer's preparation trigger (idleOnce): the first call schedules
 * `viewer` at one idle moment and records VIEWER_PREPARED after it. Every
 * later call does nothing. A failure is logged, unrecorded. Never throws and
 * never rejects.
 */
export function viewerPreparation(viewer: () => Promise<void> = prepareStepViewer, idle: WhenIdle = whenIdle): () => void {
  return idleOnce([{ run: viewer, measure: VIEWER_PREPARED, failed: LOG.viewerPrepareFailed }], idle);
}

/** The page's two triggers of its 3D preparations (app/pageState). */
export interface PagePreparation {
  /** Called when the page shows search results: the reader's preparation starts at the first call. */
  firstRows(): void;
  /** Called when the preview element's preparation has ended. */
  previewEnded(): void;
}

/**
 * The page's 3D preparations: the reader's from its first rows, the viewer's
 * once that has ended and the preview element's has.
 */
export function pagePreparation(
  prime: () => Promise<void> = primePageReader,
  viewer: () => Promise<void> = prepareStepViewer,
  idle: WhenIdle = whenIdle,
): PagePreparation {
  const [previewEnded, readerEnded] = whenAllCalled(2, viewerPreparation(viewer, idle));
  return { firstRows: readerPreparation(prime, idle, PRIMER_READS, readerEnded), previewEnded };
}
