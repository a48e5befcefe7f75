// Preparing the STEP reader before the first 3D view: once the page has shown
// its first search results, at an idle moment, the reader chunk is loaded,
// the reader's worker started (it compiles the WebAssembly file at once) and
// a small model read in it (pageReader.ts), so the first 3D view costs close
// to what a later one does: the first read of a reader runs code the web view
// has not run before. The reads run in the worker, not on the page's thread,
// so they follow each other without waiting for an idle moment of the page,
// and a 3D view opened meanwhile waits for at most the one read in progress
// (pageReader.ts).
// Never part of the page's start-up load. After the reads, at one more idle
// moment, the page prepares the viewer as well (its chunk with three.js,
// loaded then, draws the small model with the page's renderer at the size of
// the 3D tab's drawing area; stepViewer.ts), so that the first view neither
// loads the chunk nor sets up WebGL and its buffers.
//
// Runs once per page, whatever number of searches follow. A failure is
// logged and ends the preparation, nothing else: the 3D tab then loads as
// without it.

import { LOG } from "../strings.ts";
import { idleOnce, whenIdle, type IdleStep, type WhenIdle } from "../idlePreparation.ts";
import { expectedModelViewSize } from "./modelViewSize.ts";

/** The name of the performance measure that records a finished preparation. */
export const READER_PREPARED = "quillmar:step-reader-prepared";
/** The name of the measure that records the viewer's finished preparation (from the same start). */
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
 * The preparation trigger (idleOnce): the first call schedules, at one idle
 * moment, `reads` calls of `prime`, each as soon as the last has finished,
 * and records READER_PREPARED after the last; then, when given, `viewer` at
 * one more idle moment, recording VIEWER_PREPARED after it. Every later call
 * does nothing. A failure is logged and ends the preparation. Never throws
 * and never rejects.
 */
export function readerPreparation(
  prime: () => Promise<void> = primePageReader,
  idle: WhenIdle = whenIdle,
  reads: number = PRIMER_READS,
  viewer?: () => Promise<void>,
): () => void {
  const steps: IdleStep[] = [
    { run: () => primeRepeatedly(prime, reads), measure: READER_PREPARED, failed: LOG.readerPrepareFailed },
  ];
  if (viewer) steps.push({ run: viewer, measure: VIEWER_PREPARED, failed: LOG.viewerPrepareFailed });
  return idleOnce(steps, idle);
}

/** The page's trigger: the reader's preparation, then the viewer's. */
export const pagePreparation = (): (() => void) =>
  readerPreparation(primePageReader, whenIdle, PRIMER_READS, prepareStepViewer);
