// The STEP reader's worker: reads STEP texts with Open CASCADE's reader off
// the page's thread and answers the model's parts (one per colour) with
// their arrays handed over, not copied. The page (pageReader.ts) sends the
// reader's compiled WebAssembly module first, so a worker started anew after
// a cancelled read instantiates it without compiling it again; then one read
// at a time. A read runs to its end once started: the page cancels it by
// ending the worker.

import occtimportjs from "occt-import-js";
import { modelParts, partBuffers } from "./modelParts.ts";
import { readStepMeshes, type StepReader } from "./stepReader.ts";
import type { ReaderReply, ReaderRequest } from "./readerMessages.ts";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ReaderRequest>) => void) | null;
  postMessage(message: ReaderReply, transfer?: Transferable[]): void;
};

let reader: Promise<StepReader> | undefined;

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
    reader = createReader(data.module);
    return;
  }
  let created: StepReader;
  try {
    if (!reader) throw new Error("the STEP reader's worker was not given its module");
    created = await reader;
  } catch (e) {
    scope.postMessage({ id: data.id, error: message(e), readerFailed: true });
    return;
  }
  try {
    const parts = modelParts(readStepMeshes(created, data.text));
    scope.postMessage({ id: data.id, parts }, partBuffers(parts));
  } catch (e) {
    scope.postMessage({ id: data.id, error: message(e) });
  }
};
