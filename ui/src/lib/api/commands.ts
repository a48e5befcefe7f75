// The command names and each command's argument record as the type checker
// sees them, made from the back end's command table (commandTable.ts, written
// by the back end's build): a binding that names a command no row has, leaves
// a key out, adds one, or sends a value of another kind does not type-check.
// What each command resolves with is `CommandResults` (types.ts), which the
// same build writes from the back end's answer records. The page reads two
// things of the table at run time: a command's argument keys and a word
// argument's closed list of words.
import { COMMAND_TABLE } from "./commandTable.ts";
import type { AppConfig, CommandResults, SpecFilter, WordsOf } from "./types.ts";

type Row = (typeof COMMAND_TABLE.commands)[number];

/** Every command of the table. */
export type CommandName = Row["name"];

/** The commands a binding may call: those with an answer type (every row has one). */
export type BoundCommand = keyof CommandResults & CommandName;

/** What the page sends for each argument kind. */
interface KindValue {
  text: string;
  "optional text": string | null;
  integer: number;
  "optional integer": number | null;
  boolean: boolean;
  "filter list": SpecFilter[] | null;
  configuration: AppConfig;
}

type ArgOf<N extends CommandName> = Extract<Row, { name: N }>["args"][number];

/** A word argument takes one of its row's words; the other kinds by `KindValue`. */
type ArgValue<A> = A extends { kind: "word"; words: readonly (infer W)[] }
  ? W
  : A extends { kind: "optional word"; words: readonly (infer W)[] }
    ? W | null
    : A extends { kind: infer K extends keyof KindValue }
      ? KindValue[K]
      : never;

/** The argument record of command `N`: every key of its row, optional ones too (as null). */
export type CommandArgs<N extends CommandName> = { [A in ArgOf<N> as A["key"]]: ArgValue<A> };

// Every answer type belongs to a command of the table: a misspelt name there
// does not type-check.
type OnlyNever<T extends never> = T;
export type ResultsWithoutCommand = OnlyNever<Exclude<keyof CommandResults, CommandName>>;

const ROWS: readonly { name: string; args: readonly { key: string; words?: readonly string[] }[] }[] =
  COMMAND_TABLE.commands;

const argRowsOf = (name: CommandName) => ROWS.find((c) => c.name === name)?.args ?? [];

/** The argument keys of command `name`, in its row's order. */
export const argKeysOf = (name: CommandName): readonly string[] => argRowsOf(name).map((a) => a.key);

/** The closed words of word argument `key` of command `name`, in the row's order. */
export function wordsOf<N extends CommandName, K extends string>(name: N, key: K): readonly WordsOf<N, K>[] {
  return (argRowsOf(name).find((a) => a.key === key)?.words ?? []) as readonly WordsOf<N, K>[];
}
