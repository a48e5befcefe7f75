// The canvas library's KiCad readers: tokenizer and record parser, common
// records, the footprint and board model, the symbol library model and the
// schematic document. Graphic item classes whose names the board and the
// symbol library share (Arc, Circle, Text, …) are reached through the
// `board_items` and `lib_items` namespaces.
export * from "./tokenizer.ts";
export * from "./parser.ts";
export * from "./common.ts";
export * as board_items from "./board/index.ts";
export { Footprint, Pad, KicadPCB, SymbolProperty, FpText, Zone, Model, Net } from "./board/index.ts";
export { PAD_TYPES, PAD_SHAPES, type PadType, type PadShape } from "./board/index.ts";
export { UnknownWord } from "./closed-words.ts";
export * as lib_items from "./symbol-lib.ts";
export { KicadSymbolLib, LibSymbol, Property, PinDefinition, DefaultValues, type SymbolParent } from "./symbol-lib.ts";
export { KicadSch, LibSymbols, SchematicSymbol, PinInstance } from "./schematic.ts";
