// Closed sets of KiCad words, such as a pad's type or shape. The reader
// turns a file's token into one of its set's words, or into an
// `UnknownWord` that keeps the token, so code reading the model switches
// over the set and meets every other token as one distinct case whose
// messages still name what the file said.

/** A token its closed set does not name; its text form is the token. */
export class UnknownWord {
  constructor(readonly word: string) {}

  toString(): string {
    return this.word;
  }
}

/** `token` as a word of `words`, an `UnknownWord` for any other text, undefined for a non-text token. */
export function closed_word<W extends string>(words: readonly W[], token: unknown): W | UnknownWord | undefined {
  if (typeof token !== "string") return undefined;
  return (words as readonly string[]).includes(token) ? (token as W) : new UnknownWord(token);
}
