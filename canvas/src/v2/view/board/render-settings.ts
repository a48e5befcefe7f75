// The board render settings: the colours footprint previews draw with.
import theme from "../../../themes/kicad-default.ts";
import type { BoardTheme } from "../../../themes/theme.ts";

export class BoardRenderSettings {
  constructor(public readonly theme: BoardTheme) {}
}

/** New settings around the default theme's (shared, frozen) board colours. */
export function defaultBoardRenderSettings(): BoardRenderSettings {
  return new BoardRenderSettings(theme.board);
}
