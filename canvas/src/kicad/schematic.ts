// The schematic document (`KicadSch`), its symbol cache (`LibSymbols`) and
// the placed symbol (`SchematicSymbol`) with its fields and pin instances.
// Schematic coordinates are millimetres with y pointing down. Sheet-level
// items (wires, labels, sheets, …) are not modelled: their collections stay
// empty and their lists are skipped with the parser's warning.
import { At, EmbeddedFile, Paper, TitleBlock } from "./common.ts";
import { P, T, type Parseable, parse_expr, assign_fields } from "./parser.ts";
import { LibSymbol, type PinDefinition, Property, type SymbolParent } from "./symbol-lib.ts";
import { type TextVarResolver, footprint_library, footprint_name } from "./text-vars.ts";

/** The document's copies of the library symbols it uses, named "Library:Name". */
export class LibSymbols {
  symbols: LibSymbol[] = [];
  #by_name = new Map<string, LibSymbol>();

  constructor(
    expr: Parseable,
    public parent?: KicadSch,
  ) {
    assign_fields(
      this as LibSymbols,
      parse_expr(expr, P.start("lib_symbols"), P.collection("symbols", "symbol", T.item(LibSymbol, parent))),
    );
    for (const s of this.symbols) this.#by_name.set(String(s.name), s);
  }

  by_name(name: string): LibSymbol | undefined {
    return this.#by_name.get(name);
  }
}

/** A pin of a placed symbol. */
export class PinInstance {
  number?: string;
  uuid?: string;
  alternate?: string;

  constructor(
    expr: Parseable,
    public parent?: SchematicSymbol,
  ) {
    assign_fields(
      this as PinInstance,
      parse_expr(
        expr,
        P.start("pin"),
        P.positional("number", T.string),
        P.pair("uuid", T.string),
        P.pair("alternate", T.string),
      ),
    );
  }

  /** The cache entry's pin of this number for the symbol's body style; throws when there is none. */
  get definition(): PinDefinition {
    const symbol = this.parent;
    const entry = symbol?.lib_symbol;
    if (!symbol || !entry) {
      throw new Error(`No library symbol for pin ${this.number} of ${symbol?.lib_name ?? symbol?.lib_id}`);
    }
    return entry.pin_by_number(this.number ?? "", symbol.convert ?? symbol.body_style ?? 1);
  }

  /** The unit of the pin's definition; unset when there is no definition. */
  get unit(): number | undefined {
    try {
      return this.definition.unit;
    } catch {
      return undefined;
    }
  }
}

function unit_letters(unit: number): string {
  let out = "";
  let n = unit;
  while (n > 0) {
    const r = (n - 1) % 26;
    out = String.fromCharCode(65 + r) + out;
    n = Math.trunc((n - r) / 26);
  }
  return out;
}

/** A symbol placed in a schematic, drawn from its cache entry. */
export class SchematicSymbol implements SymbolParent {
  readonly is_placed_symbol = true;
  lib_name?: string;
  lib_id?: string;
  at?: At;
  /** The mirror axes: "x", "y" or "x y". */
  mirror?: string;
  unit?: number;
  /** Body style, KiCad up to 8. */
  convert?: number;
  /** Body style, KiCad 9. */
  body_style?: number;
  in_bom = false;
  on_board = false;
  exclude_from_sim = false;
  in_pos_files = true;
  dnp = false;
  fields_autoplaced = false;
  uuid?: string;
  /** By name; a field without one is kept under undefined. */
  properties: Map<string | undefined, Property> = new Map();
  pins: PinInstance[] = [];

  constructor(
    expr: Parseable,
    public parent?: KicadSch,
  ) {
    assign_fields(
      this as SchematicSymbol,
      parse_expr(
        expr,
        P.start("symbol"),
        P.pair("lib_name", T.string),
        P.pair("lib_id", T.string),
        P.item("at", At),
        P.expr("mirror", (_obj, _name, e) => (Array.isArray(e) ? e.slice(1).join(" ") : undefined)),
        P.pair("unit", T.number),
        P.pair("convert", T.number),
        P.pair("body_style", T.number),
        P.pair("in_bom", T.boolean),
        P.pair("on_board", T.boolean),
        P.pair("exclude_from_sim", T.boolean),
        P.pair("in_pos_files", T.boolean),
        P.pair("dnp", T.boolean),
        P.atom("fields_autoplaced"),
        P.pair("uuid", T.string),
        P.mapped_collection("properties", "property", (p: Property) => p.name, T.item(Property, this)),
        P.collection("pins", "pin", T.item(PinInstance, this)),
      ),
    );
  }

  /** The cache entry named by `lib_name`, else by `lib_id`. */
  get lib_symbol(): LibSymbol | undefined {
    const name = this.lib_name ?? this.lib_id;
    return name === undefined ? undefined : this.parent?.lib_symbols?.by_name(name);
  }

  get reference(): string {
    return this.properties.get("Reference")?.text ?? "?";
  }

  get value(): string {
    return this.properties.get("Value")?.text ?? "";
  }

  get footprint(): string {
    return this.properties.get("Footprint")?.text ?? "";
  }

  /** The unit in letters (A, B, … Z, AA, …); empty for a single-unit symbol. */
  get unit_suffix(): string {
    if (!this.unit || (this.lib_symbol?.unit_count ?? 0) <= 1) return "";
    return unit_letters(this.unit);
  }

  /** The pins to draw: all but those of other units. */
  get unit_pins(): PinInstance[] {
    if (!this.unit) return [...this.pins];
    return this.pins.filter((pin) => {
      const unit = pin.unit;
      return !unit || unit === this.unit;
    });
  }

  resolve_text_var(name: string): string | undefined {
    const field = this.properties.get(name);
    if (field) return field.shown_text;
    const entry = this.lib_symbol;
    switch (name) {
      case "REFERENCE":
        return this.reference;
      case "VALUE":
        return this.value;
      case "FOOTPRINT":
        return this.footprint;
      case "DATASHEET":
        return this.properties.get("Datasheet")?.text ?? "";
      case "FOOTPRINT_LIBRARY":
        return footprint_library(this.footprint);
      case "FOOTPRINT_NAME":
        return footprint_name(this.footprint);
      case "UNIT":
        return this.unit_suffix;
      case "SYMBOL_LIBRARY":
        return entry?.library_name ?? "";
      case "SYMBOL_NAME":
        return entry?.library_item_name ?? "";
      case "SYMBOL_DESCRIPTION":
        return entry?.description ?? "";
      case "SYMBOL_KEYWORDS":
        return entry?.keywords ?? "";
      case "EXCLUDE_FROM_BOM":
        return this.in_bom ? "" : "Excluded from BOM";
      case "EXCLUDE_FROM_BOARD":
        return this.on_board ? "" : "Excluded from board";
      case "DNP":
        return this.dnp ? "DNP" : "";
    }
    return this.parent?.resolve_text_var(name);
  }
}

/** A schematic document. */
export class KicadSch implements TextVarResolver {
  version?: number;
  generator?: string;
  generator_version?: string;
  uuid?: string;
  paper?: Paper;
  title_block = new TitleBlock();
  lib_symbols?: LibSymbols;
  /** Placed symbols by UUID, in document order. */
  symbols: Map<string | undefined, SchematicSymbol> = new Map();
  embedded_fonts?: boolean;
  embedded_files: EmbeddedFile[] = [];


  constructor(
    public filename: string,
    expr: Parseable,
  ) {
    assign_fields(
      this as KicadSch,
      parse_expr(
        expr,
        P.start("kicad_sch"),
        P.pair("version", T.number),
        P.pair("generator", T.string),
        P.pair("generator_version", T.string),
        P.pair("uuid", T.string),
        P.item("paper", Paper),
        P.item("title_block", TitleBlock),
        P.item("lib_symbols", LibSymbols, this),
        P.mapped_collection("symbols", "symbol", (s: SchematicSymbol) => s.uuid, T.item(SchematicSymbol, this)),
        P.pair("embedded_fonts", T.boolean),
        P.list("embedded_files", T.item(EmbeddedFile)),
      ),
    );
  }

  /** Every item in drawing order: the placed symbols (the reader keeps no wires, labels or sheets). */
  *items(): Generator<SchematicSymbol> {
    yield* this.symbols.values();
  }

  resolve_text_var(name: string): string | undefined {
    if (name === "FILENAME") return this.filename;
    if (name === "KICAD_VERSION") return "Quillmar Schematic Editor Alpha";
    const colon = name.indexOf(":");
    if (colon !== -1) {
      const symbol = this.symbols.get(name.slice(0, colon));
      if (symbol) return symbol.resolve_text_var(name.slice(colon + 1));
    }
    return this.title_block.resolve_text_var(name);
  }
}
