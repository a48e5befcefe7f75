// KiCad's rounding of text layout values to whole internal units.

/** Rounds to the nearest integer, halves away from zero (also for negative values). */
export function kiround(value: number): number {
  return value < 0 ? -Math.round(-value) : Math.round(value);
}
