// KiCad's brace escapes and text variables (${NAME}), expanded against a
// record that answers variable names (its `resolve_text_var`).
import { parser_log } from "./parser.ts";

/** A record that answers text variables: a value, or nothing. */
export interface TextVarResolver {
  resolve_text_var(name: string): string | undefined;
}

const ESCAPES: [string, string][] = [
  ["{dblquote}", '"'],
  ["{quote}", "'"],
  ["{lt}", "<"],
  ["{gt}", ">"],
  ["{backslash}", "\\"],
  ["{slash}", "/"],
  ["{bar}", "|"],
  ["{comma}", ","],
  ["{colon}", ":"],
  ["{space}", " "],
  ["{dollar}", "$"],
  ["{tab}", "\t"],
  ["{return}", "\n"],
  // Last, so that a "{" it produces never starts another escape.
  ["{brace}", "{"],
];

/** The text with KiCad's brace escapes replaced. */
export function unescape_string(text: string): string {
  if (!text.includes("{")) return text;
  for (const [escape, plain] of ESCAPES) text = text.replaceAll(escape, plain);
  return text;
}

const MAX_PASSES = 8;
const VARIABLE = /\$\{(.+?)\}/g;

/**
 * Variables being resolved right now, per resolver: a field whose text
 * refers to itself (directly or through other fields) asks its resolver for
 * the same name again while the first answer is still being built. Such a
 * reference is left as written instead of recursing without end.
 */
const in_flight = new WeakMap<object, Set<string>>();

function resolve(resolver: TextVarResolver, name: string, text: string): string | undefined {
  let names = in_flight.get(resolver);
  if (!names) {
    names = new Set();
    in_flight.set(resolver, names);
  }
  if (names.has(name)) {
    parser_log.warn(`Cycle reference "${name}" in text "${text}"`);
    return undefined;
  }
  names.add(name);
  try {
    return resolver.resolve_text_var(name);
  } finally {
    names.delete(name);
  }
}

/**
 * The text unescaped and, with a resolver, its text variables replaced.
 * Every occurrence of an answered variable is replaced; an answer holding
 * further variables is expanded in the next pass (at most eight passes). A
 * variable that reappears after it was replaced in an earlier pass is a
 * cycle and stays as written, with a warning.
 */
export function expand_text_vars(text: string, resolver?: TextVarResolver | null): string {
  text = unescape_string(text);
  if (!resolver || !text.includes("${")) return text;

  const resolved = new Set<string>();
  for (let pass = 0; pass < MAX_PASSES; pass++) {
    const before = text;
    const added: string[] = [];
    text = text.replace(VARIABLE, (whole, name: string) => {
      if (resolved.has(name)) {
        parser_log.warn(`Cycle reference "${name}" in text "${before}"`);
        return whole;
      }
      const value = resolve(resolver, name, before);
      if (value === undefined || value === null) return whole;
      added.push(name);
      return value;
    });
    if (added.length === 0) break;
    for (const name of added) resolved.add(name);
  }
  return text;
}

/**
 * The library part of a "Library:Item" footprint link (FOOTPRINT_LIBRARY):
 * the text before the first colon, or the whole text without one.
 */
export function footprint_library(link: string): string {
  const i = link.indexOf(":");
  return i === -1 ? link : link.slice(0, i);
}

/**
 * The item part of a "Library:Item" footprint link (FOOTPRINT_NAME): the
 * text after the last colon, or the whole text without one.
 */
export function footprint_name(link: string): string {
  const i = link.lastIndexOf(":");
  return i === -1 ? link : link.slice(i + 1);
}
