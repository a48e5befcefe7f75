// The messages between the page and the STEP reader's worker (stepWorker.ts,
// pageReader.ts). The page starts a worker with the reader's WebAssembly file:
// its address the first time, when the worker compiles it and sends the
// compiled module back, and that module for every later worker. The worker
// says when its reader is created (or could not be). Then reads by number;
// the answer to a read is the model's parts or an error text, with the size
// the reader's memory has grown to.

import type { ModelPart } from "./modelParts.ts";

export type ReaderRequest =
  | { type: "init"; wasm: WebAssembly.Module | string }
  | { type: "read"; id: number; text: string };

export type ReaderReply =
  | { type: "compiled"; module: WebAssembly.Module }
  /** The reader is created (or its creation failed, which the next read answers): a read now starts at once. */
  | { type: "ready" }
  /** heapBytes: the reader's WebAssembly memory after the read (it never shrinks). */
  | { type: "read"; id: number; parts: ModelPart[]; heapBytes?: number }
  /** readerFailed: the reader itself could not be created, so no read of the page can succeed. */
  | { type: "read"; id: number; error: string; readerFailed?: boolean; heapBytes?: number };
