// Declarative record parsing: a record is described by a list of property
// definitions (built with `P`, converting values with `T`), and `parse_expr`
// fills a plain map from a KiCad list by them, typed by the definitions
// (`ParsedRecord`); `assign_fields` copies it onto the record's class,
// checking that every field exists there with a matching type. Unknown lists and bare values
// are skipped with a warning; a wrong head token or a throwing converter
// stops the parse.
import { Color } from "../base/color.ts";
import { Logger } from "../base/log.ts";
import { Vec2 } from "../base/math/vec2.ts";
import { type UnknownWord, closed_word } from "./closed-words.ts";
import { type List, type ListItem, listify } from "./tokenizer.ts";

/** The parser's logger channel. */
export const parser_log = new Logger("kicad.parser");

export enum Kind {
  start = "start",
  positional = "positional",
  pair = "pair",
  list = "list",
  atom = "atom",
  item_list = "item_list",
  expr = "expr",
}

/** What a converter or a definition's value producer receives as its element. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Element = any;
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Parsed = Record<string, any>;
export type Converter<V = unknown> = (obj: Parsed, name: string, e: Element) => V;

/** How to read field `N` (of type `V`) of a record; a head token's definition fills none. */
export interface PropertyDefinition<N extends string = string, V = unknown> {
  name: string | readonly string[];
  kind: Kind;
  accepts?: readonly string[];
  fn: Converter<V>;
  /** Type only, never set: the field this definition fills and its value. */
  readonly field?: { name: N; value: V };
}

type FieldName<D> = D extends PropertyDefinition<infer N, unknown> ? N : never;
type FieldValue<D> = D extends PropertyDefinition<string, infer V> ? V : never;

/** The record `parse_expr` reads by definitions `D`: a field is absent when the text lacks it. */
export type ParsedRecord<D extends readonly PropertyDefinition<string, unknown>[]> = {
  [Def in D[number] as FieldName<Def>]?: FieldValue<Def>;
};

/**
 * Copies a parsed record's fields onto `record`. Every field must be one of
 * the record's, of a type it accepts (or undefined, which a converter gives
 * for a token of the wrong kind).
 */
export function assign_fields<R extends object, F extends { [K in keyof F]: K extends keyof R ? R[K] | undefined : never }>(
  record: R,
  fields: F,
): void {
  Object.assign(record, fields);
}

/** Something a record can be built from: KiCad text, or a listed list. */
export type Parseable = string | List;

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type RecordType<I = unknown> = new (e: any, ...args: any[]) => I;

export const T = {
  any: ((_obj, _name, e) => e) as Converter<Element>,

  boolean: ((_obj, _name, e) => {
    if (e === "false" || e === "no") return false;
    if (e === "true" || e === "yes") return true;
    return Boolean(e);
  }) as Converter<boolean>,

  string: ((_obj, _name, e) => (typeof e === "string" ? e : undefined)) as Converter<string | undefined>,

  number: ((_obj, _name, e) => (typeof e === "number" && !Number.isNaN(e) ? e : undefined)) as Converter<
    number | undefined
  >,

  /** A word of a closed set; another text is kept as an `UnknownWord`, a number gives undefined. */
  one_of<const W extends string>(words: readonly W[]): Converter<W | UnknownWord | undefined> {
    return (_obj, _name, e) => closed_word(words, e);
  },

  item<I>(type: RecordType<I>, ...args: unknown[]): Converter<I> {
    return (_obj, _name, e) => new type(e, ...args);
  },

  object<S, D extends PropertyDefinition<string, unknown>[]>(
    start: S,
    ...defs: D
  ): Converter<(S extends object ? S : unknown) & ParsedRecord<D>> {
    return (obj, name, e) => {
      const base = start === null ? {} : (obj[name] ?? start ?? {});
      return { ...base, ...parse_expr(e, P.start(name), ...defs) };
    };
  },

  vec2: ((_obj, _name, e) => new Vec2(e[1], e[2])) as Converter<Vec2>,

  color: ((_obj, _name, e) => new Color(e[1] / 255, e[2] / 255, e[3] / 255, e[4] ?? 1)) as Converter<Color>,

  choice<V>(...choices: [string, Converter<V>][]): Converter<V> {
    return (obj, name, e) => {
      for (const [prefix, conv] of choices) {
        if (e[0] === prefix) return conv(obj, name, e);
      }
      throw new Error(`No matched for ${e}`);
    };
  },
};

/**
 * The value an atom definition sees: a bare token, a one-item list (its
 * item), a two-item list headed by an accepted token (its second item, so
 * (hide no) reads "no"), or any longer list whole.
 */
function atom_value(e: Element): Element {
  if (Array.isArray(e)) {
    if (e.length === 1) return e[0];
    if (e.length === 2) return e[1];
  }
  return e;
}

/** A flag (through `boolean`), or, with values, one of several bare tokens. */
function atom<N extends string>(name: N): PropertyDefinition<N, boolean>;
function atom<N extends string, const W extends string>(name: N, values: readonly W[]): PropertyDefinition<N, W | undefined>;
function atom(name: string, values?: readonly string[]): PropertyDefinition<string, boolean | string | undefined> {
  if (values === undefined) {
    return { name, kind: Kind.atom, accepts: [name], fn: (obj, n, e) => T.boolean(obj, n, atom_value(e)) };
  }
  return {
    name,
    kind: Kind.atom,
    accepts: values,
    fn: (_obj, _n, e) => {
      const v = atom_value(e);
      return typeof v === "string" && values.includes(v) ? v : undefined;
    },
  };
}

export const P = {
  start(name: string | readonly string[]): PropertyDefinition<never, unknown> {
    return { name, kind: Kind.start, fn: (_obj, _name, e) => e };
  },

  positional<N extends string, V = Element>(name: N, conv: Converter<V> = T.any): PropertyDefinition<N, V> {
    return { name, kind: Kind.positional, fn: conv };
  },

  pair<N extends string, V = Element>(name: N, conv: Converter<V> = T.any): PropertyDefinition<N, V> {
    return { name, kind: Kind.pair, accepts: [name], fn: (obj, n, e) => conv(obj, n, e[1]) };
  },

  list<N extends string, V = Element>(name: N, conv: Converter<V> = T.any): PropertyDefinition<N, V[]> {
    return {
      name,
      kind: Kind.list,
      accepts: [name],
      fn: (obj, n, e) => (e as List).slice(1).map((x) => conv(obj, n, x)),
    };
  },

  collection<N extends string, V = Element>(
    name: N,
    accept: string,
    conv: Converter<V> = T.any,
  ): PropertyDefinition<N, V[]> {
    return {
      name,
      kind: Kind.item_list,
      accepts: [accept],
      fn: (obj, n, e) => {
        const list = (obj[n] as V[] | undefined) ?? [];
        list.push(conv(obj, n, e));
        return list;
      },
    };
  },

  mapped_collection<N extends string, K, V>(
    name: N,
    accept: string,
    keyfn: (value: V) => K,
    conv: Converter<V>,
  ): PropertyDefinition<N, Map<K, V>> {
    return {
      name,
      kind: Kind.item_list,
      accepts: [accept],
      fn: (obj, n, e) => {
        const map = (obj[n] as Map<K, V> | undefined) ?? new Map<K, V>();
        const value = conv(obj, n, e);
        map.set(keyfn(value), value);
        return map;
      },
    };
  },

  dict<N extends string, V = Element>(
    name: N,
    accept: string,
    conv: Converter<V> = T.any,
  ): PropertyDefinition<N, Record<string, V>> {
    return {
      name,
      kind: Kind.item_list,
      accepts: [accept],
      fn: (obj, n, e) => {
        // No prototype: a key such as "__proto__" is stored like any other.
        const rec = (obj[n] as Record<string, V> | undefined) ?? (Object.create(null) as Record<string, V>);
        rec[e[1]] = conv(obj, n, (e as List).slice(2));
        return rec;
      },
    };
  },

  atom,

  expr<N extends string, V = Element>(name: N, conv: Converter<V> = T.any): PropertyDefinition<N, V> {
    return { name, kind: Kind.expr, accepts: [name], fn: conv };
  },

  object<N extends string, S, D extends PropertyDefinition<string, unknown>[]>(
    name: N,
    start: S,
    ...defs: D
  ): PropertyDefinition<N, (S extends object ? S : unknown) & ParsedRecord<D>> {
    return P.expr(name, T.object(start, ...defs));
  },

  item<N extends string, I>(name: N, type: RecordType<I>, ...args: unknown[]): PropertyDefinition<N, I> {
    return P.expr(name, T.item(type, ...args));
  },

  vec2<N extends string>(name: N): PropertyDefinition<N, Vec2> {
    return P.expr(name, T.vec2);
  },

  color<N extends string = "color">(name: N = "color" as N): PropertyDefinition<N, Color> {
    return P.expr(name, T.color);
  },
};

/**
 * Parses an expression (text, or a listed list) by the definitions into a
 * plain map from field name to value. Text is listed first; when its top
 * level holds exactly one list, that list is the expression.
 */
export function parse_expr<D extends PropertyDefinition<string, unknown>[]>(expr: Parseable, ...defs: D): ParsedRecord<D> {
  let list: List;
  if (typeof expr === "string") {
    parser_log.info(`Parsing expression with ${expr.length} chars`);
    const top = listify(expr);
    list = top.length === 1 && Array.isArray(top[0]) ? top[0] : top;
  } else {
    list = expr;
  }

  let start: PropertyDefinition | undefined;
  const positionals: PropertyDefinition[] = [];
  for (const def of defs) {
    if (def.kind === Kind.start) start = def;
    else if (def.kind === Kind.positional) positionals.push(def);
  }
  // The definition that accepts a token: the last one naming it. A record
  // has a few dozen definitions and few items, so a scan costs less than
  // building a map for every record read.
  const by_token = {
    get(token: string): PropertyDefinition | undefined {
      for (let d = defs.length - 1; d >= 0; d--) {
        const accepts = defs[d].accepts;
        if (accepts !== undefined && accepts.includes(token)) return defs[d];
      }
      return undefined;
    },
  };

  // The items after the head token, when the definitions name one.
  let first = 0;
  if (start) {
    const head = list[0];
    const matches = typeof start.name === "string" ? head === start.name : start.name.includes(head as string);
    if (typeof head !== "string" || !matches) {
      throw new Error(`Expression must start with ${start.name}, but found ${head} in ${list}`);
    }
    first = 1;
  }

  const out: Parsed = {};
  let position = 0;
  for (let i = first; i < list.length; i++) {
    const item: ListItem = list[i];
    let def: PropertyDefinition | undefined;
    if (Array.isArray(item)) {
      const head = item[0];
      if (typeof head === "string") def = by_token.get(head);
    } else if (typeof item === "string") {
      def = by_token.get(item);
      if (!def) {
        def = positionals[position];
        if (!def) {
          parser_log.warn(`Bare element ${item} is undefined at position ${position} in expression ${list}`);
          continue;
        }
        position++;
      }
    } else if (!Number.isNaN(item)) {
      def = positionals[position];
      if (!def) {
        parser_log.warn(`Bare element ${item} is undefined at position ${position} in expression ${list}`);
        continue;
      }
      position++;
    }
    if (!def) {
      parser_log.warn(`No definition found for element ${item} in expression ${list}`);
      continue;
    }
    const name = def.name as string;
    out[name] = def.fn(out, name, item);
  }
  return out as ParsedRecord<D>;
}
