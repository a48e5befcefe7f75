// The STEP reader's worker: reads STEP texts with Open CASCADE's reader off
// the page's thread and answers the model's parts (one per colour) with
// their arrays handed over, not copied. The page (pageReader.ts) first sends
// the reader's WebAssembly file: the first worker gets its address, compiles
// it here, off the page's thread (compiling 7.6 MB can hold a thread for
// seconds), and sends the compiled module back; a worker started anew after a
// cancelled read gets that module and instantiates it without compiling it
// again. Once the reader is created (or could not be) the worker says so, so
// that the page can hold its preparation's reads until then. Then one read at
// a time. A read runs to its end once started: the
// page cancels it by ending the worker. Every answer says how large the
// reader's memory has grown, so that the page can end a worker that holds the
// memory of a large model.

import occtimportjs from "occt-import-js";
import { modelParts, partBuffers } from "./modelParts.ts";
import { readStepMeshes, type StepReader } from "./stepReader.ts";
import type { ReaderReply, ReaderRequest } from "./readerMessages.ts";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ReaderRequest>) => void) | null;
  postMessage(message: ReaderReply, transfer?: Transferable[]): void;
};

let reader: Promise<StepReader> | undefined;

/** Compiles while downloading where the file is served as application/wasm, else from the whole download. */
async function compile(url: string): Promise<WebAssembly.Module> {
  try {
    return await WebAssembly.compileStreaming(fetch(url));
  } catch {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`the STEP reader's file could not be loaded: ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

/** The module, compiled here from its address (and sent to the page for later workers) or as the page gave it. */
async function moduleFrom(wasm: WebAssembly.Module | string): Promise<WebAssembly.Module> {
  if (typeof wasm !== "string") return wasm;
  const module = await compile(wasm);
  try {
    scope.postMessage({ type: "compiled", module });
  } catch {
    // A web view that cannot pass a module between threads: later workers
    // compile the file again.
  }
  return module;
}

/** The reader from the page's compiled module; the glue neither fetches nor compiles anything itself. */
const createReader = (module: WebAssembly.Module): Promise<StepReader> =>
  new Promise((resolve, reject) => {
    occtimportjs({
      instantiateWasm: (imports, ready) => {
        WebAssembly.instantiate(module, imports).then((instance) => ready(instance, module), reject);
        return {};
      },
    }).then((created) => resolve(created as StepReader), reject);
  });

const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

scope.onmessage = async ({ data }) => {
  if (data.type === "init") {
    reader = moduleFrom(data.wasm).then(createReader);
    // A failure is reported with the first read.
    const ready = () => scope.postMessage({ type: "ready" });
    reader.then(ready, ready);
    return;
  }
  let created: StepReader;
  try {
    if (!reader) throw new Error("the STEP reader's worker was not given its WebAssembly file");
    created = await reader;
  } catch (e) {
    scope.postMessage({ type: "read", id: data.id, error: message(e), readerFailed: true });
    return;
  }
  try {
    const parts = modelParts(readStepMeshes(created, data.text));
    scope.postMessage({ type: "read", id: data.id, parts, heapBytes: created.HEAPU8?.length }, partBuffers(parts));
  } catch (e) {
    scope.postMessage({ type: "read", id: data.id, error: message(e), heapBytes: created.HEAPU8?.length });
  }
};
