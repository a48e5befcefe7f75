// The page's STEP reader: Open CASCADE's reader (occt-import-js) in a worker
// of its own (stepWorker.ts), so that reading a model, which takes seconds
// for a large one, never holds up the page. A chunk of its own, loaded by the
// viewer module (stepViewer.ts) and, at idle after the first search results,
// by the reader preparation (readerPreparation.ts); preparing it loads no
// three.js.
//
// The reader's WebAssembly file is compiled once per page, here (the
// compilation runs off the page's thread), and the compiled module goes to
// every worker the page starts. One worker reads one model at a time, the
// others wait their turn. A read whose signal aborts is dropped; when it is
// the one being read, the worker is ended with it and the next read starts
// a new worker from the same compiled module, so the page never waits for a
// model nobody wants any more.

import readerWasmUrl from "occt-import-js/dist/occt-import-js.wasm?url";
import primer from "./primer.step?raw";
import type { ModelPart } from "./modelParts.ts";
import type { ReaderReply, ReaderRequest } from "./readerMessages.ts";
import { readerOnce } from "./stepReader.ts";

/** The small model of the preparation (three coloured solids, 16 KB); the viewer's preparation draws it. */
export const primerStep: string = primer;

/**
 * The reader's compiled module, once per page; a failed compilation is kept.
 * Compiles while downloading where the file is served as application/wasm,
 * else from the whole download.
 */
export const readerModule = readerOnce(async (): Promise<WebAssembly.Module> => {
  try {
    return await WebAssembly.compileStreaming(fetch(readerWasmUrl));
  } catch {
    const response = await fetch(readerWasmUrl);
    if (!response.ok) throw new Error(`the STEP reader's file could not be loaded: ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
});

interface Read {
  id: number;
  text: string;
  resolve(parts: ModelPart[]): void;
  reject(error: unknown): void;
  /** Removes the abort listener. */
  done(): void;
}

const cancelled = () => new DOMException("the STEP read was cancelled", "AbortError");

let worker: Worker | null = null;
let reading: Read | null = null;
const waiting: Read[] = [];
let nextId = 1;
/** Set once the reader could not be created in a worker: no read of the page can succeed then. */
let readerFailed: Error | null = null;

function startWorker(module: WebAssembly.Module): Worker {
  const started = new Worker(new URL("./stepWorker.ts", import.meta.url), { type: "module" });
  started.onmessage = ({ data }: MessageEvent<ReaderReply>) => answered(data);
  started.onerror = (event) => {
    event.preventDefault();
    const read = reading;
    endWorker();
    read?.reject(new Error(`the STEP reader's worker failed: ${event.message || "no message"}`));
    next(module);
  };
  started.postMessage({ type: "init", module } satisfies ReaderRequest);
  return started;
}

function endWorker(): void {
  worker?.terminate();
  worker = null;
  reading = null;
}

let compiled: WebAssembly.Module | undefined;

function next(module: WebAssembly.Module): void {
  if (reading || waiting.length === 0) return;
  const read = waiting.shift()!;
  if (readerFailed) {
    read.reject(readerFailed);
    return next(module);
  }
  reading = read;
  worker ??= startWorker(module);
  worker.postMessage({ type: "read", id: read.id, text: read.text } satisfies ReaderRequest);
}

function answered(reply: ReaderReply): void {
  const read = reading;
  if (!read || reply.id !== read.id) return;
  reading = null;
  read.done();
  if ("parts" in reply) read.resolve(reply.parts);
  else {
    const error = new Error(reply.error);
    if (reply.readerFailed) readerFailed = error;
    read.reject(error);
  }
  if (compiled) next(compiled);
}

/**
 * Reads `stepText` in the reader's worker and answers the model's parts, one
 * per colour. Fails with the reader's error ("STEP parse produced no
 * geometry" for a text without meshes), with the cause when the reader
 * cannot be compiled or created, or with an AbortError once `signal` aborts.
 */
export async function readModel(stepText: string, signal?: AbortSignal): Promise<ModelPart[]> {
  const module = (compiled = await readerModule());
  if (readerFailed) throw readerFailed;
  if (signal?.aborted) throw cancelled();
  return new Promise<ModelPart[]>((resolve, reject) => {
    const onAbort = () => {
      if (reading === read) endWorker();
      const queued = waiting.indexOf(read);
      if (queued >= 0) waiting.splice(queued, 1);
      read.done();
      reject(cancelled());
      next(module);
    };
    const read: Read = {
      id: nextId++,
      text: stepText,
      resolve,
      reject: (e) => (read.done(), reject(e)),
      done: () => signal?.removeEventListener("abort", onAbort),
    };
    signal?.addEventListener("abort", onAbort, { once: true });
    waiting.push(read);
    next(module);
  });
}

/**
 * Compiles the reader (when not yet compiled) and reads a small model with it
 * (three coloured solids, 16 KB), so that the code a model with solids and
 * colours runs gets compiled; a plain box leaves the colour reading, and most
 * of the cost, to the first real model.
 */
export async function primeReader(): Promise<void> {
  await readModel(primerStep);
}
