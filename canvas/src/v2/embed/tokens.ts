// The preview element's design tokens: every colour, size and font of its
// style is a reference to a `--qm-<name>` custom property with a built-in
// default, so a host page re-themes the element by publishing the properties
// (they inherit into the shadow root and survive the host's `all: initial`).

export const QM_TOKENS = {
  font: 'Roboto, "Segoe UI", system-ui, -apple-system, sans-serif',
  fg: "#cccccc",
  "fg-muted": "#999999",
  "bg-0": "#1a1a1a",
  "bg-3": "#333333",
  border: "#3a3a3a",
  "border-strong": "#555555",
  radius: "2px",
  "radius-lg": "4px",
} as const;

export type QmToken = keyof typeof QM_TOKENS;

/** The CSS reference to a token with its default: "var(--qm-fg, #cccccc)". */
export function tok(name: QmToken): string {
  return `var(--qm-${name}, ${QM_TOKENS[name]})`;
}
