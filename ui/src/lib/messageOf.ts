// The text a caught failure shows: an Error's own message, anything else
// (a command's rejected text, for one) as its string form.

export const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));
