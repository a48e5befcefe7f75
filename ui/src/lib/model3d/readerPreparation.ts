// Preparing the STEP reader before the first 3D view: once the page has shown
// its first search results, at idle moments, the reader chunk is loaded, the
// reader module created and a small model read several times
// (pageReader.ts), so the first 3D view costs close to what a later one
// does. The web view compiles the reader's code on first use and its hot
// parts again, faster, after they have run a while; one small read leaves the
// second step to the first real model. Each read has an idle moment of its
// own, so the page stays responsive in between. Never part of the page's
// start-up load, and the viewer's chunk (three.js) is not loaded for it.
//
// Runs once per page, whatever number of searches follow. A failure is
// logged and ends the preparation, nothing else: the 3D tab then loads as
// without it.

import { LOG } from "../strings.ts";

/** The name of the performance measure that records a finished preparation. */
export const READER_PREPARED = "quillmar:step-reader-prepared";

/** Reads of the small model; fewer leave a measurable part of the cold cost to the first model. */
export const PRIMER_READS = 8;
/** Where the web view has no requestIdleCallback (WebKitGTK): the delay instead. */
export const IDLE_FALLBACK_MS = 300;
/** The longest requestIdleCallback may put a read off. */
export const IDLE_TIMEOUT_MS = 5000;

export type WhenIdle = (run: () => void) => void;

/** Runs `run` when the page is idle: requestIdleCallback where there is one, else a timeout. */
export const whenIdle: WhenIdle = (run) => {
  if (typeof globalThis.requestIdleCallback === "function") {
    globalThis.requestIdleCallback(() => run(), { timeout: IDLE_TIMEOUT_MS });
  } else {
    setTimeout(run, IDLE_FALLBACK_MS);
  }
};

const primePageReader = async (): Promise<void> => (await import("./pageReader.ts")).primeReader();

/**
 * The page's preparation trigger: the first call schedules `reads` calls of
 * `prime`, one per idle moment, each after the last has finished, and records
 * READER_PREPARED after the last; every later call does nothing. Never throws
 * and never rejects.
 */
export function readerPreparation(
  prime: () => Promise<void> = primePageReader,
  idle: WhenIdle = whenIdle,
  reads: number = PRIMER_READS,
): () => void {
  let scheduled = false;
  return () => {
    if (scheduled) return;
    scheduled = true;
    const start = performance.now();
    const next = (left: number) =>
      idle(async () => {
        try {
          await prime();
        } catch (e) {
          console.error(LOG.readerPrepareFailed, e);
          return;
        }
        if (left > 1) next(left - 1);
        else performance.measure(READER_PREPARED, { start });
      });
    next(reads);
  };
}
