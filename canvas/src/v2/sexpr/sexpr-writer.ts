// A writer that collects an S-expression token stream, with numbers and
// strings in KiCad's forms, and checks that its lists balance. The stream's
// text is the parts joined by single blanks; files are laid out afterwards by
// `normalize` (normalize.ts). A text with a fixed layout of its own instead
// asks for its line breaks while writing and takes `textInLines`.

import { formatDouble, quoteString } from "./format.ts";

/** How many parts of the stream an error message quotes. */
const TAIL_PARTS = 8;

/** Unicode white space (JavaScript's \s: includes no-break space and BOM). */
const BAD_ATOM = /[\s()"]/u;

function isBareToken(token: string): boolean {
  return typeof token === "string" && token.length > 0 && !BAD_ATOM.test(token);
}

/**
 * Collects one text. Every operation but `text` and `textInLines` returns
 * the writer, so calls chain: `w.open("at").number(0).number(-1.43).close()`.
 *
 * Failures throw an Error and append nothing; the writer stays usable.
 */
export class SexprWriter {
  #parts: string[] = [];
  #depth = 0;
  /** Indexes of the parts that start a line, ascending, and each line's tabs. */
  #lineStarts: number[] = [];
  #lineIndents: number[] = [];

  /** Opens a list whose head is `head`: `(head`. */
  open(head: string): this {
    this.#checkAtom(head);
    this.#parts.push("(" + head);
    this.#depth++;
    return this;
  }

  /** Opens a list without a head token: a lone `(`. */
  openAnonymous(): this {
    this.#parts.push("(");
    this.#depth++;
    return this;
  }

  /** Closes the innermost open list. */
  close(): this {
    if (this.#depth === 0) throw new Error("SexprWriter.close() without a matching open()");
    this.#parts.push(")");
    this.#depth--;
    return this;
  }

  /** A bare token: non-empty, no white space, parentheses or double quotes. */
  atom(token: string): this {
    this.#checkAtom(token);
    this.#parts.push(token);
    return this;
  }

  /** A quoted string (any text). */
  string(text: string): this {
    this.#parts.push(quoteString(text));
    return this;
  }

  /** A finite double in KiCad's number form. */
  number(value: number): this {
    this.#checkFinite(value);
    this.#parts.push(formatDouble(value));
    return this;
  }

  /** A whole number in plain decimal. */
  integer(value: number): this {
    this.#checkInteger(value);
    // BigInt keeps large integers out of exponent form; -0 comes out 0.
    this.#parts.push(BigInt(value).toString());
    return this;
  }

  /** `(name "text")` */
  stringPair(name: string, text: string): this {
    return this.open(name).string(text).close();
  }

  /** `(name number)` */
  numberPair(name: string, value: number): this {
    // Both checked before opening, so that a failure appends nothing.
    this.#checkAtom(name);
    this.#checkFinite(value);
    return this.open(name).number(value).close();
  }

  /** `(name integer)` */
  integerPair(name: string, value: number): this {
    this.#checkAtom(name);
    this.#checkInteger(value);
    return this.open(name).integer(value).close();
  }

  /** `(name yes)` or `(name no)` */
  boolPair(name: string, value: boolean): this {
    return this.open(name).atom(value ? "yes" : "no").close();
  }

  /** `(uuid "text")` */
  uuid(text: string): this {
    return this.stringPair("uuid", text);
  }

  /**
   * Starts the next part on a new line indented by `indent` tabs. Only
   * `textInLines` keeps the break; `text` leaves the layout to `normalize`.
   */
  lineBreak(indent: number): this {
    if (!Number.isInteger(indent) || indent < 0) {
      throw new Error(`SexprWriter.lineBreak(): not a tab count: ${String(indent)}${this.#near()}`);
    }
    const at = this.#parts.length;
    const last = this.#lineStarts.length - 1;
    if (last >= 0 && this.#lineStarts[last] === at) {
      this.#lineIndents[last] = indent;
    } else {
      this.#lineStarts.push(at);
      this.#lineIndents.push(indent);
    }
    return this;
  }

  /** The stream so far, parts joined by single blanks; all lists must be closed. */
  text(): string {
    this.#checkClosed("text");
    return this.#parts.join(" ");
  }

  /**
   * The stream laid out on the lines asked for with `lineBreak`, ending with
   * one line feed: parts on a line are separated by single blanks, except
   * that nothing separates a closing parenthesis from what it follows or a
   * lone opening parenthesis from what follows it. All lists must be closed.
   */
  textInLines(): string {
    this.#checkClosed("textInLines");
    const parts = this.#parts;
    const out: string[] = [];
    let line = 0;
    for (let i = 0; i < parts.length; i++) {
      if (this.#lineStarts[line] === i) {
        out.push((i > 0 ? "\n" : "") + "\t".repeat(this.#lineIndents[line++]));
      } else if (i > 0 && parts[i] !== ")" && parts[i - 1] !== "(") {
        out.push(" ");
      }
      out.push(parts[i]);
    }
    out.push("\n");
    return out.join("");
  }

  #checkClosed(method: string): void {
    if (this.#depth !== 0) {
      throw new Error(`SexprWriter.${method}(): ${this.#depth} unclosed list(s)${this.#near()}`);
    }
  }

  #checkAtom(token: string): void {
    if (!isBareToken(token)) {
      throw new Error(`SexprWriter: invalid atom token ${JSON.stringify(token)}${this.#near()}`);
    }
  }

  #checkFinite(value: number): void {
    if (!Number.isFinite(value)) {
      throw new Error(`SexprWriter.number(): not a finite number: ${String(value)}${this.#near()}`);
    }
  }

  #checkInteger(value: number): void {
    if (!Number.isInteger(value)) {
      throw new Error(`SexprWriter.integer(): not an integer: ${String(value)}${this.#near()}`);
    }
  }

  #near(): string {
    return ` (near …${this.#parts.slice(-TAIL_PARTS).join(" ")})`;
  }
}
