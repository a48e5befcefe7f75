// The schematic render settings: the colours symbol previews draw with.
import theme from "../../../themes/kicad-default.ts";
import type { SchematicTheme } from "../../../themes/theme.ts";

export class SchRenderSettings {
  constructor(public readonly theme: SchematicTheme) {}
}

/** New settings around the default theme's (shared, frozen) schematic colours. */
export function defaultSchRenderSettings(): SchRenderSettings {
  return new SchRenderSettings(theme.schematic);
}
