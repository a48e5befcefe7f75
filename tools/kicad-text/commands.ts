// The subcommands of kicad-text.ts: each takes a file's text and path and
// returns what to print.
import { fp } from "./fp.ts";
import { normalize } from "./normalize.ts";
import { parse } from "./parse.ts";
import { sym } from "./sym.ts";

export type Command = (text: string, path: string) => string;

export const commands: Record<string, Command> = {
  fp,
  sym,
  normalize,
  parse,
};
