// The messages between the page and the STEP reader's worker (stepWorker.ts,
// pageReader.ts): the compiled reader module once, then reads by number; the
// answer to a read is the model's parts or an error text.

import type { ModelPart } from "./modelParts.ts";

export type ReaderRequest =
  | { type: "init"; module: WebAssembly.Module }
  | { type: "read"; id: number; text: string };

export type ReaderReply =
  | { id: number; parts: ModelPart[] }
  /** readerFailed: the reader itself could not be created, so no read of the page can succeed. */
  | { id: number; error: string; readerFailed?: boolean };
