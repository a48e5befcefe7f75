// KiCad's number and string forms for S-expression files. Pure text work:
// `formatDouble` writes a double the way KiCad's own number formatter does,
// `quoteString` quotes a text the way KiCad quotes its strings. The writer
// (sexpr-writer.ts) and the layout pass (normalize.ts) build on these.

/** Largest magnitude written in fixed point with 16 decimals. */
const FIXED_POINT_LIMIT = 0.0001;

/**
 * KiCad's number form of a finite double.
 *
 * - Negative zero is written 0.
 * - 0 < |value| ≤ 0.0001: fixed point with 16 decimals, trailing zeros and a
 *   bare point removed (so −1e-20 gives -0: the sign survives rounding).
 * - Otherwise as C's %.10g: 10 significant digits, trailing zeros removed,
 *   exponent form (at least two exponent digits) from 1e10 upwards.
 *
 * Rounding is to nearest from the exact value of the double; an exact tie
 * goes to the even digit, as C's printf (and so KiCad) does.
 * A value that is not finite is written as JavaScript spells it; the writer
 * refuses such values before they get here.
 */
export function formatDouble(value: number): string {
  if (value === 0) return "0";
  if (!Number.isFinite(value)) return String(value);
  const magnitude = Math.abs(value);
  if (magnitude <= FIXED_POINT_LIMIT) return formatFixed16(value);
  return formatGeneral10(value);
}

/** Fixed point with 16 decimals, trailing zeros and a bare point stripped. */
function formatFixed16(value: number): string {
  let text = value.toFixed(16);
  // toFixed rounds an exact tie away from zero. With |value| ≤ 0.0001 a tie
  // at the 17th decimal means exactly 17 decimals, that is value = j / 2^17
  // with j odd; those go to the even neighbour instead.
  const scaled = value * 131072; // exact: a power of two
  if (Number.isInteger(scaled) && scaled % 2 !== 0) text = roundTieToEven(text);
  return stripFraction(text);
}

/** Plain decimal text (no exponent) of at most 10 significant digits. */
const SHORT_DECIMAL = /^-?(?:0\.0*)?\d{1,10}$|^-?(?=[\d.]{2,11}$)\d+\.\d+$/;

/** C's %.10g, with trailing zeros removed. */
function formatGeneral10(value: number): string {
  // The shortest text that reads back as the double, when it has at most 10
  // significant digits, is what %.10g writes: the double lies far closer to
  // it than to any tie at the 10th digit. Most numbers in files are such.
  const shortest = String(value);
  if (Math.abs(value) < 1e10 && SHORT_DECIMAL.test(shortest)) return shortest;
  // "-d.ddddddddde±x": toExponential rounds an exact tie away from zero.
  const [m, e] = value.toExponential(9).split("e");
  const exponent = Number(e);
  // C rounds the tie to the even neighbour instead. That neighbour is never
  // one with a smaller exponent: a tie rounded up to 1.000000000eX goes to
  // an even last digit and stays.
  const mantissaDigits = isExactTieAt10(value) ? roundTieToEven(m) : m;
  const negative = mantissaDigits.startsWith("-");
  const digits = mantissaDigits.replace("-", "").replace(".", ""); // 10 digits
  const sign = negative ? "-" : "";
  if (exponent < -4 || exponent >= 10) {
    // %g uses the exponent form below 1e-4 too, but those magnitudes never
    // reach this branch.
    let mant = digits[0] + "." + digits.slice(1);
    mant = stripFraction(mant);
    const expSign = exponent < 0 ? "-" : "+";
    const expDigits = String(Math.abs(exponent)).padStart(2, "0");
    return `${sign}${mant}e${expSign}${expDigits}`;
  }
  let text: string;
  if (exponent >= 0) {
    text = digits.slice(0, exponent + 1) + "." + digits.slice(exponent + 1);
  } else {
    text = "0." + "0".repeat(-exponent - 1) + digits;
  }
  return sign + stripFraction(text);
}

/**
 * Whether the exact value of `value` lies exactly halfway between two
 * 10-significant-digit decimals.
 */
function isExactTieAt10(value: number): boolean {
  // A tie has exactly 11 significant digits, the last a 5; the 12-digit
  // rounding of such a value ends in "50". Only those candidates are checked
  // exactly.
  const candidate = Math.abs(value).toExponential(11);
  const [m, e] = candidate.split("e");
  if (!m.endsWith("50")) return false;
  const tieDigits = BigInt(m.replace(".", "").slice(0, 11)); // d1..d10 5
  const tieExp10 = Number(e) - 10; // tie = tieDigits × 10^tieExp10
  const [mant, exp2] = exactBinary(Math.abs(value)); // value = mant × 2^exp2
  // Compare mant × 2^exp2 with tieDigits × 10^tieExp10 in integers.
  let left = mant;
  let right = tieDigits;
  if (exp2 >= 0) left <<= BigInt(exp2);
  else right <<= BigInt(-exp2);
  if (tieExp10 >= 0) right *= 10n ** BigInt(tieExp10);
  else left *= 10n ** BigInt(-tieExp10);
  return left === right;
}

/** The finite positive double as an integer mantissa and a power of two. */
function exactBinary(value: number): [bigint, number] {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  const bits = view.getBigUint64(0);
  const biased = Number((bits >> 52n) & 0x7ffn);
  const fraction = bits & 0xfffffffffffffn;
  if (biased === 0) return [fraction, -1074];
  return [fraction | (1n << 52n), biased - 1075];
}

/**
 * Given decimal text whose last digit was rounded up from an exact tie,
 * returns the text rounded to the even neighbour instead: unchanged when the
 * last digit is even, else one unit lower in the last place.
 */
function roundTieToEven(text: string): string {
  const last = text.charCodeAt(text.length - 1) - 48;
  if (last % 2 === 0) return text;
  // An odd last digit cannot be 0, so lowering it borrows nothing.
  return text.slice(0, -1) + String(last - 1);
}

/** Removes trailing zeros of a fraction and then a bare trailing point. */
function stripFraction(text: string): string {
  if (!text.includes(".")) return text;
  let end = text.length;
  while (text.charCodeAt(end - 1) === 48) end--;
  if (text.charCodeAt(end - 1) === 46) end--;
  return text.slice(0, end);
}

/**
 * KiCad's string form: the text in double quotes, with line feed written
 * \n, carriage return \r, backslash \\ and double quote \". Tabs and every
 * other printable character, non-ASCII included, are copied unchanged.
 * NUL and the other C0 control characters are dropped: KiCad's reader ends a
 * string at NUL and the others have no meaning in any KiCad text.
 */
export function quoteString(value: string): string {
  let out = '"';
  let start = 0;
  for (let i = 0; i < value.length; i++) {
    const c = value.charCodeAt(i);
    if (c >= 0x20 && c !== 0x22 && c !== 0x5c) continue;
    if (c === 0x09) continue;
    out += value.slice(start, i);
    start = i + 1;
    if (c === 0x0a) out += "\\n";
    else if (c === 0x0d) out += "\\r";
    else if (c === 0x22) out += '\\"';
    else if (c === 0x5c) out += "\\\\";
    // other control characters: dropped
  }
  return out + value.slice(start) + '"';
}
