// Preparing the STEP reader before the first 3D view: once the page has shown
// its first search results, at an idle moment, the reader chunk is loaded,
// the reader's WebAssembly file compiled and a small model read several
// times in the reader's worker (pageReader.ts), so the first 3D view costs
// close to what a later one does. The web view compiles the reader's code on
// first use and its hot parts again, faster, after they have run a while;
// one small read leaves the second step to the first real model. The reads
// follow each other at once: they run in the worker, not on the page's
// thread, so there is no idle moment of the page to wait for (where the web
// view has no requestIdleCallback, each such wait was a 300 ms timeout), and
// a 3D view opened meanwhile waits for at most the one read in progress.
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
 * Reads of the small model. The web view compiles the reader's hot code
 * again, faster, once it has run long enough; with fewer reads the first
 * large model still reads measurably slower than the next. WebKitGTK's
 * reads keep getting faster up to about the twentieth.
 */
export const PRIMER_READS = 24;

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
