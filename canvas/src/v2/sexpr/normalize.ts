// KiCad's whitespace pass over S-expression text: decides every line break
// and every indentation of a file, so that text we write is laid out byte for
// byte as KiCad lays out its own files. It reads tokens only as far as it
// must (quotes, backslashes, parentheses and the `(xy ` head); it never fails.
//
// Rules that follow from the pass: one tab per list depth; every list but the
// first starts on a new line, unless it continues a run of (xy …) lists; a
// list holding no inner list stays on one line; a list holding inner lists
// closes on a line of its own; runs of (xy …) share a line while the line is
// shorter than 99 columns when the next one opens; a blank met at column 72
// or later inside a list becomes a line break one level deeper. Columns are
// counted in UTF-8 bytes, as KiCad counts them.

export const INDENT_CHAR = "\t";
export const QUOTE = '"';
export const TOKEN_WRAP_THRESHOLD = 72;
export const XY_COLUMN_LIMIT = 99;

const TAB = 0x09;
const LF = 0x0a;
const CR = 0x0d;
const SPACE = 0x20;
const DQUOTE = 0x22;
const OPEN = 0x28;
const CLOSE = 0x29;
const BACKSLASH = 0x5c;
const NONE = -1;

function isWhite(c: number): boolean {
  return c === SPACE || c === TAB || c === LF || c === CR;
}

/** Bytes of the UTF-16 code unit at `i` in UTF-8; a surrogate pair counts 4 in all. */
function utf8Width(text: string, i: number): number {
  const c = text.charCodeAt(i);
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xd800 && c <= 0xdbff) {
    const d = text.charCodeAt(i + 1);
    return d >= 0xdc00 && d <= 0xdfff ? 2 : 3;
  }
  if (c >= 0xdc00 && c <= 0xdfff) {
    const b = text.charCodeAt(i - 1);
    return b >= 0xd800 && b <= 0xdbff ? 2 : 3;
  }
  return 3;
}

/** The text laid out as KiCad writes its files, ending with one line feed. */
export function normalize(source: string): string {
  const out: string[] = [];
  const n = source.length;
  let outEmpty = true;
  let listDepth = 0;
  let lastNonWhitespace = NONE;
  let inQuote = false;
  let hasInsertedSpace = false;
  let inMultiLineList = false;
  let inXY = false;
  let column = 0;
  let backslashCount = 0;

  const newline = (): void => {
    out.push("\n" + INDENT_CHAR.repeat(listDepth));
    column = listDepth;
  };

  let i = 0;
  while (i < n) {
    const c = source.charCodeAt(i);

    if (!inQuote && isWhite(c)) {
      // The whole run of white space acts as its first character: the state
      // it reads does not change within the run, and once a blank or break
      // is inserted the rest of the run is dropped.
      let j = i + 1;
      while (j < n && isWhite(source.charCodeAt(j))) j++;
      const next = j < n ? source.charCodeAt(j) : NONE;
      if (
        !hasInsertedSpace &&
        listDepth > 0 &&
        lastNonWhitespace !== OPEN &&
        next !== CLOSE &&
        next !== OPEN
      ) {
        if (inXY || column < TOKEN_WRAP_THRESHOLD) {
          out.push(" ");
          column += 1;
        } else {
          newline();
          inMultiLineList = true;
        }
        hasInsertedSpace = true;
        outEmpty = false;
      }
      i = j;
      continue;
    }

    hasInsertedSpace = false;

    if (!inQuote && c === OPEN) {
      const isXY =
        source.charCodeAt(i + 1) === 0x78 &&
        source.charCodeAt(i + 2) === 0x79 &&
        source.charCodeAt(i + 3) === SPACE;
      if (outEmpty) {
        out.push("(");
        column += 1;
      } else if (inXY && isXY && column < XY_COLUMN_LIMIT) {
        out.push(" (");
        column += 2;
      } else {
        newline();
        out.push("(");
        column += 1;
      }
      outEmpty = false;
      inXY = isXY;
      listDepth++;
      lastNonWhitespace = c;
      i++;
      continue;
    }

    if (!inQuote && c === CLOSE) {
      if (listDepth > 0) listDepth--;
      if (lastNonWhitespace === CLOSE || inMultiLineList) {
        newline();
        out.push(")");
        column += 1;
        inMultiLineList = false;
      } else {
        out.push(")");
        column += 1;
      }
      outEmpty = false;
      lastNonWhitespace = c;
      i++;
      continue;
    }

    // A run of ordinary characters: outside quotes it ends at white space or
    // a parenthesis; inside quotes everything is ordinary.
    const start = i;
    let last = c;
    while (i < n) {
      const d = source.charCodeAt(i);
      if (!inQuote && (isWhite(d) || d === OPEN || d === CLOSE)) break;
      if (d === BACKSLASH) {
        backslashCount++;
      } else {
        if (d === DQUOTE && backslashCount % 2 === 0) inQuote = !inQuote;
        backslashCount = 0;
      }
      column += utf8Width(source, i);
      last = d;
      i++;
    }
    out.push(source.slice(start, i));
    outEmpty = false;
    lastNonWhitespace = last;
  }

  out.push("\n");
  return out.join("");
}
