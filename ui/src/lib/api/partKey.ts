// How the page names a part's catalog and keys a part in its caches. On the
// wire the source is text ("jlc" when the record gives none); the page reads
// it once into `PartSource`, and a text it does not know reads as none of
// the three, so no catalog-specific view (CAD tabs, import, Digi-Key link)
// shows for it.

import { wordsOf } from "./commands.ts";
import type { PartRef, WordsOf } from "./types.ts";

/** The catalogs a part comes from. */
export type PartSource = WordsOf<"get_part_detail", "source">;

const PART_SOURCES: ReadonlySet<string> = new Set(wordsOf("get_part_detail", "source"));

/** The source as the back end receives and keys it: the record's text, or "jlc" when it gives none. */
export const sourceText = (part: PartRef): string => part.source || "jlc";

/**
 * The source as the detail and STEP commands take it: the record's text as it
 * is, a word the page does not know included (the back end reads any text
 * outside its words by its own rule), typed as the commands' word.
 */
export const wireSource = (part: PartRef): PartSource => sourceText(part) as PartSource;

/** The part's catalog, or null for a source text the page does not know. */
export function partSource(part: PartRef): PartSource | null {
  const text = sourceText(part);
  return PART_SOURCES.has(text) ? (text as PartSource) : null;
}

/** For example "jlc:2040"; an unknown source keys with its own text. */
export const partKey = (part: PartRef): string => `${sourceText(part)}:${part.lcsc}`;
