export {};
export * from "./base/index.ts";
export { formatDouble, quoteString, SexprWriter, normalize } from "./v2/sexpr/writer.ts";
export * from "./kicad/index.ts";
export { ioFor, ioRegistry, IoRegistry, SchIO, SymIO, PcbIO, FpIO, MIN_ACCEPTED_VERSION, MIN_ACCEPTED_BOARD_VERSION, type FileKind, type IO } from "./v2/io/registry.ts";
export { makeSchematicSymbol, mergeLibSymbol, writeLibSymbol, writeEffects, propertyHidden, newUuid, setUuidGenerator, LIB_ONLY_PROPERTY_PREFIX, type MakeSymbolOptions } from "./v2/tools/sch/item-factory.ts";
