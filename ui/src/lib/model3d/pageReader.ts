// The page's one STEP reader: Open CASCADE's reader (occt-import-js), created
// from its WebAssembly file on first use and kept for the page's life. A
// chunk of its own, loaded by the viewer module (stepViewer.ts) and, at idle
// after the first search results, by the reader preparation
// (readerPreparation.ts), so both use the same created module and preparing
// it loads no three.js.

import occtimportjs from "occt-import-js";
import readerWasmUrl from "occt-import-js/dist/occt-import-js.wasm?url";
import primerStep from "./primer.step?raw";
import { readStepMeshes, readerOnce, type StepReader } from "./stepReader.ts";

/** One reader module per page, created on the first call. */
export const pageReader = readerOnce(
  () => occtimportjs({ locateFile: () => readerWasmUrl }) as Promise<StepReader>,
);

/**
 * Creates the page's reader (when not yet created) and reads a small model
 * with it (three coloured solids, 16 KB), so that the code a model with
 * solids and colours runs gets compiled; a plain box leaves the colour
 * reading, and most of the cost, to the first real model.
 */
export async function primeReader(): Promise<void> {
  readStepMeshes(await pageReader(), primerStep);
}
