// A small scanner over S-expression text that splits it into parentheses,
// quoted strings and bare tokens, for checks that must look at single tokens
// (number and string forms) without building a document. It never fails: an
// unterminated string runs to the end of the text.

export type ScannedToken =
  | { kind: "open"; start: number }
  | { kind: "close"; start: number }
  /** `text` is the string as written, quotes and escapes included. */
  | { kind: "string"; start: number; text: string }
  | { kind: "atom"; start: number; text: string };

function isWhite(c: number): boolean {
  return c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
}

/** The tokens of `source` in order. */
export function* scanTokens(source: string): Generator<ScannedToken> {
  const n = source.length;
  let i = 0;
  while (i < n) {
    const c = source.charCodeAt(i);
    if (isWhite(c)) {
      i++;
    } else if (c === 0x28) {
      yield { kind: "open", start: i++ };
    } else if (c === 0x29) {
      yield { kind: "close", start: i++ };
    } else if (c === 0x22) {
      const start = i++;
      while (i < n) {
        const d = source.charCodeAt(i);
        if (d === 0x5c) i += 2;
        else if (d === 0x22) { i++; break; }
        else i++;
      }
      i = Math.min(i, n);
      yield { kind: "string", start, text: source.slice(start, i) };
    } else {
      const start = i;
      while (i < n) {
        const d = source.charCodeAt(i);
        if (isWhite(d) || d === 0x28 || d === 0x29 || d === 0x22) break;
        i++;
      }
      yield { kind: "atom", start, text: source.slice(start, i) };
    }
  }
}

/**
 * The value of a quoted string as written by KiCad: the quotes removed and
 * the escapes \\, \", \n and \r resolved; any other backslash pair is kept
 * as both characters.
 */
export function unquoteString(text: string): string {
  const body = text.slice(1, text.endsWith('"') && text.length > 1 ? -1 : undefined);
  let out = "";
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c !== "\\" || i + 1 >= body.length) {
      out += c;
      continue;
    }
    const e = body[++i];
    if (e === "\\" || e === '"') out += e;
    else if (e === "n") out += "\n";
    else if (e === "r") out += "\r";
    else out += "\\" + e;
  }
  return out;
}

/**
 * Whether a bare token is a decimal number as KiCad writes numbers (an
 * exponent with a lower-case e; upper-case hexadecimal time stamps such as
 * 5E258953 are not numbers).
 */
export function isNumberToken(text: string): boolean {
  return /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/.test(text);
}
