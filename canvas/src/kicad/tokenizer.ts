// KiCad's S-expression text as tokens (`tokenize`) and as nested lists
// (`listify`). One pass, no backtracking. Atoms and quoted strings both
// become text in lists; numbers stay numbers; hexadecimal literals (layer
// masks wider than a double) stay text, verbatim.

export type TokenKind = "OPEN" | "CLOSE" | "ATOM" | "NUMBER" | "STRING";

export class Token {
  constructor(
    public readonly kind: TokenKind,
    public readonly value?: string | number,
  ) {}
}

/** The one opening and closing token object of every run. */
export const OPEN = new Token("OPEN");
export const CLOSE = new Token("CLOSE");

export type ListItem = string | number | List;
export type List = ListItem[];

const EOT = "\x04";

// Character classes by code unit, looked up once per character.
const WHITESPACE = 1;
const DIGIT = 2;
const ALPHA = 4;
const HEX_LETTER = 8;
const PUNCTUATION = 16;
const CLASSES = new Uint8Array(128);
for (const c of " \n\r\t" + EOT) CLASSES[c.charCodeAt(0)] |= WHITESPACE;
for (let c = 48; c <= 57; c++) CLASSES[c] |= DIGIT;
for (let c = 65; c <= 90; c++) CLASSES[c] |= ALPHA | (c <= 70 ? HEX_LETTER : 0);
for (let c = 97; c <= 122; c++) CLASSES[c] |= ALPHA | (c <= 102 ? HEX_LETTER : 0);
for (const c of "_-:!.[]{}*/&#%+=~$|,@\\") CLASSES[c.charCodeAt(0)] |= PUNCTUATION;

const has = (c: string, classes: number) => (CLASSES[c.charCodeAt(0)] & classes) !== 0;

function is_whitespace(c: string): boolean {
  return has(c, WHITESPACE);
}

function is_digit(c: string): boolean {
  return has(c, DIGIT);
}

function is_hex_letter(c: string): boolean {
  return has(c, HEX_LETTER);
}

function is_atom(c: string): boolean {
  return has(c, ALPHA | DIGIT | PUNCTUATION) || c.charCodeAt(0) > 127;
}

/** The line around a position, for error messages. */
export function error_context(input: string, pos: number): string {
  const start = input.lastIndexOf("\n", pos - 1);
  const from = start === -1 ? 0 : start;
  const end = input.indexOf("\n", pos);
  return input.slice(from, end === -1 ? pos + 20 : end);
}

const QUOTED_ESCAPES: Record<string, string> = { "\\": "\\", '"': '"', n: "\n", r: "\r" };

/** Undoes KiCad's string escapes; any other backslash stays in the text. */
export function unescape_quoted(raw: string): string {
  if (!raw.includes("\\")) return raw;
  let out = "";
  for (let i = 0; i < raw.length; i++) {
    const c = raw[i];
    const mapped = c === "\\" && i + 1 < raw.length ? QUOTED_ESCAPES[raw[i + 1]] : undefined;
    if (mapped !== undefined) {
      out += mapped;
      i++;
    } else {
      out += c;
    }
  }
  return out;
}

type State = "none" | "atom" | "number" | "hex" | "string";

/** The tokens of a text, lazily. Fails on a character that starts or continues no token. */
export function* tokenize(input: string): Generator<Token> {
  let state: State = "none";
  let start = 0;
  const fail = (prefix: string, pos: number, c: string, suffix = "") => {
    throw new Error(`${prefix} at index ${pos}: ${c}${suffix}\nContext: ${error_context(input, pos)}`);
  };

  const n = input.length;
  // The next backslash at or after a position, cached: positions only grow.
  let backslash = -2;
  const next_backslash = (from: number) => {
    if (backslash !== -1 && backslash < from) backslash = input.indexOf("\\", from);
    return backslash;
  };
  for (let i = 0; i <= n; i++) {
    const c = i < n ? input[i] : EOT;
    switch (state) {
      case "none":
        if (c === "(") yield OPEN;
        else if (c === ")") yield CLOSE;
        else if (c === '"') {
          // Strings are scanned here in one go, jumping between quotes and backslashes.
          let j = i + 1;
          let closed = false;
          for (;;) {
            const q = input.indexOf('"', j);
            const b = next_backslash(j);
            if (q === -1) break;
            if (b !== -1 && b < q) {
              j = b + 2;
              continue;
            }
            yield new Token("STRING", unescape_quoted(input.slice(i + 1, q)));
            i = q;
            closed = true;
            break;
          }
          // An unterminated string at the end of the text yields nothing.
          if (!closed) return;
        } else if (c === "-" || c === "+" || is_digit(c)) {
          state = "number";
          start = i;
        } else if (is_atom(c)) {
          state = "atom";
          start = i;
        } else if (!is_whitespace(c)) {
          fail("Unexpected character", i, c);
        }
        break;

      case "atom":
        if (is_atom(c)) break;
        if (is_whitespace(c) || c === ")") {
          yield new Token("ATOM", input.slice(start, i));
          if (c === ")") yield CLOSE;
          state = "none";
        } else {
          fail("Unexpected character while tokenizing atom", i, c);
        }
        break;

      case "number":
        if (c === "." || is_digit(c)) break;
        if (c === "x" || c === "X") {
          state = "hex";
        } else if (is_whitespace(c) || c === ")") {
          yield new Token("NUMBER", parseFloat(input.slice(start, i)));
          if (c === ")") yield CLOSE;
          state = "none";
        } else if (is_atom(c)) {
          // Signs and letters inside (1e-5, 10k, +3V3, UUIDs) make it an atom.
          state = "atom";
        } else {
          fail("Unexpected character", i, c, ", expected numeric.");
        }
        break;

      case "hex":
        if (is_digit(c) || is_hex_letter(c) || c === "_") break;
        if (is_whitespace(c) || c === ")") {
          yield new Token("ATOM", input.slice(start, i));
          if (c === ")") yield CLOSE;
          state = "none";
        } else if (is_atom(c)) {
          state = "atom";
        } else {
          fail("Unexpected character", i, c, ", expected hexadecimal.");
        }
        break;
    }
  }
}

/**
 * The top-level list of a text. Lists left open at the end are closed
 * silently; a surplus ")" at the top level ends the listing.
 */
export function listify(input: string): List {
  const top: List = [];
  const stack: List[] = [];
  let current = top;
  for (const token of tokenize(input)) {
    if (token === OPEN) {
      const list: List = [];
      current.push(list);
      stack.push(current);
      current = list;
    } else if (token === CLOSE) {
      const parent = stack.pop();
      if (parent === undefined) break;
      current = parent;
    } else {
      current.push(token.value as string | number);
    }
  }
  return top;
}
