// How the page names a part's catalog and keys a part in its caches: the
// source ("jlc" when the record gives none), a colon and the part number.

import type { PartRef } from "./bindings.ts";

export const partSource = (part: PartRef): string => part.source || "jlc";

/** For example "jlc:2040". */
export const partKey = (part: PartRef): string => `${partSource(part)}:${part.lcsc}`;
