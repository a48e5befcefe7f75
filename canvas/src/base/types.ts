// Small run-time type tests shared by the canvas library.

export function is_string(value: unknown): value is string {
  return typeof value === "string";
}

/** A number that is not NaN. */
export function is_number(value: unknown): value is number {
  return typeof value === "number" && !Number.isNaN(value);
}

export function is_array<T = unknown>(value: unknown): value is T[] {
  return Array.isArray(value);
}

/** An array, or anything with an iterator. */
export function is_iterable<T = unknown>(value: unknown): value is Iterable<T> {
  return (
    Array.isArray(value) ||
    (value !== null &&
      value !== undefined &&
      typeof (value as { [Symbol.iterator]?: unknown })[Symbol.iterator] === "function")
  );
}
