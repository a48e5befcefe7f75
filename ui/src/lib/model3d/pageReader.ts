// The page's STEP reader: Open CASCADE's reader (occt-import-js) in a worker
// of its own (stepWorker.ts), so that reading a model, which takes seconds
// for a large one, never holds up the page. A chunk of its own, loaded by the
// viewer module (stepViewer.ts) and, at idle after the first search results,
// by the reader preparation (readerPreparation.ts); preparing it loads no
// three.js.
//
// The reader's WebAssembly file is compiled once per page, by the first
// worker (compiling it on the page's thread held the page for seconds), which
// sends the compiled module back; every later worker gets that module. One
// worker reads one model at a time, the other reads wait their turn. A read
// whose signal aborts is dropped; when it is the one being read, the worker
// is ended with it and the next read starts a new worker from the compiled
// module, so the page never waits for a model nobody wants any more.
//
// The preparation's reads of the small model (primeReader) wait behind the
// page's own: they are posted only once the worker's reader is created, so a
// read of the page's own asked for meanwhile is the first the worker runs,
// and a waiting one goes before them. A primer read in progress runs to its
// end: a worker's first read costs several times a later one (the reader's
// first run), and a new worker would pay that again for the page's read.
//
// The reader's WebAssembly memory grows with the largest model it read and
// never shrinks (a ball grid array of 1.35 MB leaves 256 MB). A worker
// whose memory has passed READER_HEAP_LIMIT after a read is ended with that
// read's answer; the next read, or else the next idle moment, starts a fresh
// worker from the compiled module. The compiled code is shared between the
// workers, its optimised parts included, so a fresh worker reads as fast as
// the old one did once it has instantiated the module (some ms), and that
// happens at idle.

import readerWasmUrl from "occt-import-js/dist/occt-import-js.wasm?url";
import primer from "./primer.step?raw";
import type { ModelPart } from "./modelParts.ts";
import type { ReaderReply, ReaderRequest } from "./readerMessages.ts";
import { whenIdle } from "../idlePreparation.ts";

/**
 * The small model of the preparation (a chip with leads of every kind of face
 * KiCad's models use most, 68 KB; written by
 * ui/test/unit/model3d/fixtures/make-primer.mjs).
 */
export const primerStep: string = primer;

interface Read {
  id: number;
  text: string;
  /** A read of the preparation's small model: it waits behind the page's own reads. */
  primer: boolean;
  resolve(parts: ModelPart[]): void;
  reject(error: unknown): void;
}

/**
 * The reader's memory above which its worker is ended after a read. It starts
 * at 29 MB; a 1 MB model of a chip (LQFP-64) leaves 123 MB, a ball grid array
 * of 1,295 balls 256 MB, and the memory grows in steps of up to a fifth.
 */
export const READER_HEAP_LIMIT = 128 * 1024 * 1024;

const cancelled = () => new DOMException("the STEP read was cancelled", "AbortError");

let worker: Worker | null = null;
/** Whether the worker has said its reader is created. */
let workerReady = false;
let reading: Read | null = null;
const waiting: Read[] = [];
let nextId = 1;
/** Set once the reader could not be created in a worker: no read of the page can succeed then. */
let readerFailed: Error | null = null;

/** The compiled reader, once the first worker has sent it; until then workers get the file's address. */
let compiled: WebAssembly.Module | null = null;

function startWorker(): Worker {
  const started = new Worker(new URL("./stepWorker.ts", import.meta.url), { type: "module" });
  workerReady = false;
  started.onmessage = ({ data }: MessageEvent<ReaderReply>) => answered(data, started);
  started.onerror = (event) => {
    event.preventDefault();
    // The read it ran, or else the primer read that waited for its reader.
    const read = reading ?? waiting.shift();
    endWorker();
    read?.reject(new Error(`the STEP reader's worker failed: ${event.message || "no message"}`));
    next();
  };
  started.postMessage({ type: "init", wasm: compiled ?? readerWasmUrl } satisfies ReaderRequest);
  return started;
}

function endWorker(): void {
  worker?.terminate();
  worker = null;
  reading = null;
}

function next(): void {
  if (reading || waiting.length === 0) return;
  const read = waiting[0];
  if (readerFailed) {
    waiting.shift();
    read.reject(readerFailed);
    return next();
  }
  worker ??= startWorker();
  // Until the reader is created a primer read waits here, not in the worker.
  if (read.primer && !workerReady) return;
  waiting.shift();
  reading = read;
  worker.postMessage({ type: "read", id: read.id, text: read.text } satisfies ReaderRequest);
}

function answered(reply: ReaderReply, from: Worker): void {
  if (reply.type === "compiled") {
    compiled = reply.module;
    return;
  }
  if (reply.type === "ready") {
    if (from === worker) workerReady = true;
    return next();
  }
  const read = reading;
  if (!read || reply.id !== read.id) return;
  reading = null;
  const retire = (reply.heapBytes ?? 0) > READER_HEAP_LIMIT;
  if (retire) endWorker();
  if ("parts" in reply) read.resolve(reply.parts);
  else {
    const error = new Error(reply.error);
    if (reply.readerFailed) readerFailed = error;
    read.reject(error);
  }
  next();
  if (retire) whenIdle(startAtIdle);
}

/** A fresh worker for the next read, instantiating the reader meanwhile; none when one runs or no read can succeed. */
function startAtIdle(): void {
  if (!worker && !readerFailed) worker = startWorker();
}

/**
 * Reads `stepText` in the reader's worker and answers the model's parts, one
 * per colour. Fails with the reader's error ("STEP parse produced no
 * geometry" for a text without meshes), with the cause when the reader
 * cannot be compiled or created (kept: every later read fails with it), or
 * with an AbortError once `signal` aborts.
 */
export function readModel(stepText: string, signal?: AbortSignal): Promise<ModelPart[]> {
  return queueRead(stepText, false, signal);
}

/** A read in the queue: the page's own before the preparation's, each kind in order. */
function queueRead(stepText: string, primer: boolean, signal?: AbortSignal): Promise<ModelPart[]> {
  if (readerFailed) return Promise.reject(readerFailed);
  if (signal?.aborted) return Promise.reject(cancelled());
  return new Promise<ModelPart[]>((resolve, reject) => {
    const onAbort = () => {
      if (reading === read) endWorker();
      const queued = waiting.indexOf(read);
      if (queued >= 0) waiting.splice(queued, 1);
      reject(cancelled());
      next();
    };
    const done = () => signal?.removeEventListener("abort", onAbort);
    const read: Read = {
      id: nextId++,
      text: stepText,
      primer,
      resolve: (parts) => (done(), resolve(parts)),
      reject: (e) => (done(), reject(e)),
    };
    signal?.addEventListener("abort", onAbort, { once: true });
    const firstPrimer = primer ? -1 : waiting.findIndex((r) => r.primer);
    if (firstPrimer < 0) waiting.push(read);
    else waiting.splice(firstPrimer, 0, read);
    next();
  });
}

/**
 * Starts the reader (when not yet started) and reads the small model with it,
 * so that the code a real part model runs gets compiled: colours on every
 * face, and planes, cylinders, cones, spheres, a torus and B-splines with
 * their curves. A model of boxes alone left the curved faces' code, and a
 * first 1 MB model read about twice as long as the next, to the first real
 * model.
 */
export async function primeReader(): Promise<void> {
  await queueRead(primerStep, true);
}
