// The shape of a colour theme: a board palette and a schematic palette.
// Board members are named after the layer they colour, with the first "."
// of the layer name replaced by "_" and lower-cased (F.SilkS → f_silks);
// copper layers are keyed by their short name under `copper` (F.Cu → f).
import type { Color } from "../base/color.ts";

export interface BoardTheme {
  readonly background: Color;
  readonly copper: { readonly [short_name: string]: Color | undefined };
  readonly worksheet: Color;
  readonly pad_through_hole: Color;
  readonly non_plated_hole: Color;
  readonly via_hole: Color;
  readonly via_through: Color;
  readonly [member: string]: unknown;
}

export interface SchematicTheme {
  readonly background: Color;
  readonly component_body: Color;
  readonly component_outline: Color;
  readonly note: Color;
  readonly pin: Color;
  readonly pin_name: Color;
  readonly pin_number: Color;
  readonly fields: Color;
  readonly reference: Color;
  readonly value: Color;
  readonly sheet_name: Color;
  readonly sheet_filename: Color;
  readonly worksheet: Color;
  readonly [member: string]: unknown;
}

export interface Theme {
  readonly name: string;
  readonly friendly_name: string;
  readonly board: BoardTheme;
  readonly schematic: SchematicTheme;
}

/** Freezes a record and everything in it, so no caller can change a shared colour. */
export function deep_freeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value)) deep_freeze(v);
  }
  return value;
}
