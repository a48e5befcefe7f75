// The size of the 3D tab's drawing area, known before the tab is shown: as
// wide as the detail column's content and MODEL_VIEW_HEIGHT_PX high. The
// viewer's preparation sizes the page's renderer to it, so that the first
// view draws into buffers made at idle. The two components that lay the area
// out (DetailPanel.svelte's padding, ModelTabView.svelte's height) take their
// numbers from here.

/** The 3D tab's drawing area's height. */
export const MODEL_VIEW_HEIGHT_PX = 420;
/** The detail column's padding on each side, around every tab. */
export const DETAIL_PADDING_PX = 16;

export interface ViewSize {
  width: number;
  height: number;
}

/**
 * The CSS size the 3D tab's drawing area will have in the detail column
 * (`.detail-panel`) as it is laid out now; null when there is no such column
 * or it has no room.
 */
export function expectedModelViewSize(doc: Document = document): ViewSize | null {
  const column = doc.querySelector<HTMLElement>(".detail-panel");
  const width = (column?.clientWidth ?? 0) - 2 * DETAIL_PADDING_PX;
  return width > 0 ? { width, height: MODEL_VIEW_HEIGHT_PX } : null;
}
