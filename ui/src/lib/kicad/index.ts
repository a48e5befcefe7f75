// The page's KiCad converters: symbol_ndjson to a symbol library, qmfp to a
// footprint file, and the import preparation that uses both.

export { QmfpInputError, validateQmfp } from "./qmfp.ts";
export type { QmfpDocument } from "./qmfp.ts";
export {
  footprintPreviewText,
  qmfpToKicadMod,
  qmfpToLandPattern,
  writeLandPatternFootprint,
} from "./footprint.ts";
export type { LandPattern, PreviewText } from "./footprint.ts";
export { parseSymbolNdjson, symbolNdjsonName, symbolNdjsonToKicadSym, symbolPreviewText } from "./symbol.ts";
export type { ParsedSymbol, SourcingFields } from "./symbol.ts";
export { buildSourcingFields, fallbackPartName, prepareImport } from "./import.ts";
