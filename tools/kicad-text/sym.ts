// `kicad-text.ts sym FILE.ndjson`: the symbol library text of a symbol_ndjson
// document, as the symbol preview writes it.
import { symbolNdjsonToKicadSym } from "../../ui/src/lib/kicad/symbol.ts";

export function sym(text: string): string {
  return symbolNdjsonToKicadSym(text);
}
