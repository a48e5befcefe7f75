// Import preparation: turns a part's CAD data into the two KiCad texts and
// their names for `import_part`, with the same converters as the previews,
// and assembles the sourcing fields written into the imported symbol.
// Every imported footprint goes into the one KiCad footprint library
// "quillmar-parts", so the symbol's Footprint property links there.

import type { AppConfig, Part, PreparedImport } from "../api/types.ts";
import { qmfpToKicadMod } from "./footprint.ts";
import { FILE_NAME_REFUSED, importableName } from "./itemName.ts";
import { symbolNdjsonName, symbolNdjsonToKicadSym } from "./symbol.ts";
import type { SourcingFields } from "./symbol.ts";
import { messageOf } from "../messageOf.ts";

export const FOOTPRINT_LIBRARY = "quillmar-parts";

export const NO_SYMBOL_MESSAGE = "No symbol CAD available for this part — cannot import.";
export const NO_FOOTPRINT_MESSAGE = "No footprint CAD available for this part — cannot import.";
export const MALFORMED_FOOTPRINT_PREFIX = "Footprint data is malformed: ";

/** Where a relative offer link points, by offer source. */
export const DISTRIBUTOR_ORIGINS: Record<string, string> = {
  mouser: "https://www.mouser.com",
  digikey: "https://www.digikey.com",
};

/** What the preparation reads of a part detail: its distributor offers. */
export interface OfferLinks {
  offers?: ReadonlyArray<{ source?: unknown; url?: unknown }> | unknown;
}

function isBlank(text: string | null | undefined): boolean {
  return text === undefined || text === null || text.trim() === "";
}

/**
 * The footprint's file and link name: white space, "/" and "\" runs become
 * "_", and the characters a file name cannot hold (FILE_NAME_REFUSED) each
 * "_"; then what the import's name rule refuses (":", control characters,
 * runs of dots, …) is mended (importableName).
 */
export function footprintFileName(name: string): string {
  return importableName(name.replace(/[\s/\\]+/gu, "_").replace(FILE_NAME_REFUSED, "_"));
}

/**
 * The import payload for a part. Throws an Error whose message the import
 * panel shows: no symbol, no footprint, footprint text that is not JSON, or
 * the footprint's validation and conversion faults with their own messages.
 */
export function prepareImport(
  symbolText: string | null | undefined,
  footprintText: string | null | undefined,
  fallbackName: string,
  fields?: SourcingFields | null,
): PreparedImport {
  if (isBlank(symbolText)) throw new Error(NO_SYMBOL_MESSAGE);
  if (isBlank(footprintText)) throw new Error(NO_FOOTPRINT_MESSAGE);
  const symbol = symbolText as string;

  let doc: unknown;
  try {
    doc = JSON.parse(footprintText as string);
  } catch (e) {
    throw new Error(MALFORMED_FOOTPRINT_PREFIX + messageOf(e));
  }

  const docName =
    typeof doc === "object" && doc !== null && !Array.isArray(doc) ? (doc as { name?: unknown }).name : undefined;
  const footprintName = footprintFileName(typeof docName === "string" && docName !== "" ? docName : fallbackName);
  const footprint = qmfpToKicadMod(doc);
  const symbolName = symbolNdjsonName(symbol, fallbackName);
  const symbolOut = symbolNdjsonToKicadSym(symbol, fallbackName, `${FOOTPRINT_LIBRARY}:${footprintName}`, fields);

  return { symbolText: symbolOut, symbolName, footprintText: footprint, footprintName };
}

/** Only web links become clickable fields of an imported symbol. */
export function isWebLink(link: string): boolean {
  try {
    const protocol = new URL(link).protocol;
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

function offerLink(detail: OfferLinks | null | undefined, source: string): string | undefined {
  const offers = detail?.offers;
  if (!Array.isArray(offers)) return undefined;
  const offer = offers.find((o) => typeof o === "object" && o !== null && o.source === source);
  const url = offer?.url;
  if (typeof url !== "string" || url === "") return undefined;
  const link = url.startsWith("/") ? DISTRIBUTOR_ORIGINS[source] + url : url;
  return isWebLink(link) ? link : undefined;
}

/** The sourcing fields of a part under the configuration's three switches. */
export function buildSourcingFields(
  part: Pick<Part, "datasheet" | "description" | "manufacturer" | "mfr" | "lcsc">,
  detail: OfferLinks | null | undefined,
  config: Pick<AppConfig, "import_link_mouser" | "import_link_digikey" | "import_field_lcsc">,
): SourcingFields {
  const fields: SourcingFields = {};
  if (part.datasheet) fields.datasheet = part.datasheet;
  if (part.description) fields.description = part.description;
  if (part.manufacturer) fields.manufacturer = part.manufacturer;
  if (part.mfr) fields.mpn = part.mfr;
  if (config.import_link_mouser) {
    const link = offerLink(detail, "mouser");
    if (link !== undefined) fields.distributorLink1 = link;
  }
  if (config.import_link_digikey) {
    const link = offerLink(detail, "digikey");
    if (link !== undefined) fields.distributorLink2 = link;
  }
  if (config.import_field_lcsc) fields.lcscPartNumber = `C${part.lcsc}`;
  return fields;
}

/** The name used when the CAD data names nothing: the MPN, else "C" and the LCSC number. */
export function fallbackPartName(part: Pick<Part, "mfr" | "lcsc">): string {
  return part.mfr !== "" ? part.mfr : `C${part.lcsc}`;
}
