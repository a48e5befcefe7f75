// `kicad-text.ts normalize FILE`: a KiCad file laid out as KiCad writes it.
import { normalize as layout } from "../../canvas/src/v2/sexpr/writer.ts";

export function normalize(text: string): string {
  return layout(text);
}
