// KiCad-exact S-expression writing: the number and string forms, the token
// stream writer and the layout pass. This is the module's public surface;
// each piece lives in a file of its own.

export { formatDouble, quoteString } from "./format.ts";
export { SexprWriter } from "./sexpr-writer.ts";
export { normalize, INDENT_CHAR, QUOTE, TOKEN_WRAP_THRESHOLD, XY_COLUMN_LIMIT } from "./normalize.ts";
