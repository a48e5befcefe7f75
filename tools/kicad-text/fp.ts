// `kicad-text.ts fp FILE.json`: the footprint file text of a qmfp document.
import { qmfpToKicadMod } from "../../ui/src/lib/kicad/footprint.ts";

export function fp(text: string): string {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    throw new Error(`not JSON: ${e instanceof Error ? e.message : String(e)}`);
  }
  return qmfpToKicadMod(doc);
}
