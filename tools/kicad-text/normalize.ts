// `kicad-text.ts normalize FILE`: a KiCad file laid out as KiCad writes it.
import { normalize as layout } from "@quillmar/canvas";

export function normalize(text: string): string {
  return layout(text);
}
