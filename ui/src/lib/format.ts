// Formatting of the numbers and marks in result rows, cards and counts.

import type { Part } from "./api/types.ts";
import { T, U } from "./strings.ts";

export type BadgeKind = "basic" | "preferred" | "extended";

/** "Basic" wins over "Preferred"; anything else is "Extended". */
export function badgeKind(part: Pick<Part, "basic" | "preferred">): BadgeKind {
  return part.basic ? "basic" : part.preferred ? "preferred" : "extended";
}

export const BADGE_TEXT: Record<BadgeKind, string> = {
  basic: "Basic",
  preferred: "Preferred",
  extended: "Extended",
};

/** "—" for an absent, zero or negative price; else "$" with exactly four decimals. */
export function formatPrice(price: number | null | undefined): string {
  if (price == null || !Number.isFinite(price) || price <= 0) return "—";
  return `$${price.toFixed(4)}`;
}

/** 2,500,000 → "2.5M"; 1,500 → "2K"; 999,999 → "1000K"; 999 → "999". */
export function formatStock(stock: number): string {
  if (stock >= 1_000_000) return `${(stock / 1_000_000).toFixed(1)}M`;
  if (stock >= 1_000) return `${(stock / 1_000).toFixed(0)}K`;
  return String(stock);
}

/** A count in the user's locale number format. */
export function formatCount(n: number): string {
  return n.toLocaleString();
}

/** Whole percent for display; the stored value stays unrounded. */
export function clampPercent(p: number): number {
  return Math.min(100, Math.max(0, p));
}

/** A library install's last phase, after the download: its search data built and kept. */
export const PREPARING_PHASE = "preparing";

/** A library install's progress beside its bar: the percent, and the phase when it is not the download. */
export function installProgressText(phase: string, percent: number): string {
  return phase === PREPARING_PHASE ? T.preparingSearch(percent) : T.percent(percent);
}

/** The database banner's text while a library update runs. */
export function libraryUpdateText(phase: string, percent: number): string {
  return phase === PREPARING_PHASE ? U.dbPreparing(percent) : U.dbUpdating(percent);
}
