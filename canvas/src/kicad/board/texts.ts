// Footprint texts (fp_text) with their cached outline polygons, and
// footprint properties, which from KiCad 8 on are drawable fields.
import { At, Effects } from "../common.ts";
import { P, T, type Parseable, type PropertyDefinition, parse_expr, assign_fields } from "../parser.ts";
import { expand_text_vars } from "../text-vars.ts";
import type { List } from "../tokenizer.ts";
import type { Footprint } from "./footprint.ts";
import { Poly } from "./graphics.ts";
import type { KicadPCB } from "./pcb.ts";

/** The outline polygons KiCad caches for texts in outline fonts. */
export class TextRenderCache {
  text?: string;
  angle?: number;
  polygons: Poly[] = [];

  constructor(expr: Parseable) {
    assign_fields(
      this as TextRenderCache,
      parse_expr(
        expr,
        P.start("render_cache"),
        P.positional("text", T.string),
        P.positional("angle", T.number),
        P.collection("polygons", "polygon", T.item(Poly)),
      ),
    );
    for (const poly of this.polygons) poly.fill = "solid";
  }
}

/** The base of board texts. */
export abstract class Text {
  parent?: Footprint | KicadPCB;
  at?: At;
  hide = false;
  unlocked = false;
  layer?: { name?: string; knockout?: boolean };
  tstamp?: string;
  uuid?: string;
  effects = new Effects();
  render_cache?: TextRenderCache;
  text = "";

  static common_expr_defs() {
    return [
      P.item("at", At),
      P.atom("hide"),
      P.atom("unlocked"),
      P.object("layer", undefined, P.positional("name", T.string), P.atom("knockout")),
      P.pair("tstamp", T.string),
      P.pair("uuid", T.string),
      P.item("effects", Effects),
      P.item("render_cache", TextRenderCache),
    ];
  }

  /** The text with variables expanded against the parent. */
  get shown_text(): string {
    return expand_text_vars(this.text, this.parent);
  }
}

/** A footprint text (`fp_text`): reference, value or user. */
export class FpText extends Text {
  type?: string;
  locked = false;

  constructor(expr: Parseable, parent?: Footprint) {
    super();
    this.parent = parent;
    assign_fields(
      this as FpText,
      parse_expr(
        expr,
        P.start("fp_text"),
        P.positional("type", T.string),
        P.positional("text", T.string),
        P.atom("locked"),
        ...Text.common_expr_defs(),
      ),
    );
  }
}

/**
 * A footprint property. The KiCad 8 and later form carries position, layer
 * and effects and is a drawable field; an older name and value pair is not.
 */
export class SymbolProperty {
  has_symbol_prop: boolean;
  value?: string;
  id = 0;
  at = new At();
  /** "F.SilkS" by default for a drawable field; unset for a plain name and value pair. */
  layer?: string;
  uuid?: string;
  unlocked = false;
  hide = false;
  effects = new Effects();

  /** `items` are the property list's items after its head and name. */
  constructor(
    public name: string,
    items: List,
    public parent?: Footprint,
  ) {
    this.has_symbol_prop = items.length > 3;
    if (this.has_symbol_prop) {
      this.layer = "F.SilkS";
      assign_fields(
        this as SymbolProperty,
        parse_expr(
          items,
          P.positional("value", T.string),
          P.pair("id", T.number),
          P.item("at", At),
          P.pair("layer", T.string),
          P.pair("uuid", T.string),
          P.atom("unlocked"),
          P.atom("hide"),
          P.item("effects", Effects),
        ),
      );
    } else {
      this.value = parse_expr(items, P.positional("value", T.string)).value;
    }
  }

  /** The text, for painting. */
  get text(): string {
    return this.value ?? "";
  }

  get shown_text(): string {
    return expand_text_vars(this.value ?? "", this.parent);
  }
}
