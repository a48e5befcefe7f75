// The two eye glyphs of the layer rows: 16 by 16 drawings stroked in the
// current colour. They are the only markup the preview element writes.

export const EYE_OPEN_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" width="16" height="16" fill="none" ' +
  'stroke="currentColor" stroke-width="1.3" stroke-linejoin="round">' +
  '<path d="M1.5 8C3.2 5 5.4 3.5 8 3.5S12.8 5 14.5 8C12.8 11 10.6 12.5 8 12.5S3.2 11 1.5 8Z"/>' +
  '<circle cx="8" cy="8" r="2.1" fill="currentColor" stroke="none"/></svg>';

export const EYE_CLOSED_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" width="16" height="16" fill="none" ' +
  'stroke="currentColor" stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round">' +
  '<path d="M1.5 7.5C3.3 10 5.5 11.2 8 11.2S12.7 10 14.5 7.5"/>' +
  '<path d="M4.2 10.3L3.2 12.3M8 11.2V13.4M11.8 10.3L12.8 12.3"/></svg>';
