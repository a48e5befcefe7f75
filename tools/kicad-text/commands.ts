// The subcommands of kicad-text.ts: each takes a file's text and path and
// returns what to print.
export type Command = (text: string, path: string) => string;

export const commands: Record<string, Command> = {};
