// What the detail panel reads of a part and of its detail record: the
// heading, the price lines, the attributes, the CAD texts and the two links.
// Pure functions over the records as the back end sends them; a member of the
// wrong kind reads as absent, so an odd record shows less, never breaks the panel.

import { partSource } from "../api/partKey.ts";
import type { Part, PartDetail } from "../api/types.ts";
import { DISTRIBUTOR_ORIGINS, isWebLink } from "../kicad/import.ts";
import { D } from "../strings.ts";

export interface PriceTier {
  qty: number;
  price: number;
}

/** The heading: the MPN, or the distributor's part number when the MPN is empty. */
export const partHeading = (part: Pick<Part, "mfr" | "source_pn">): string => part.mfr || part.source_pn;

/** The member `key` when it is a text, else null. */
export function detailText(detail: PartDetail | null, key: string): string | null {
  const v = detail?.[key];
  return typeof v === "string" ? v : null;
}

/** Whether the detail holds a non-empty text under `key` (the symbol or footprint data). */
export const hasDetailText = (detail: PartDetail | null, key: string): boolean => (detailText(detail, key) ?? "") !== "";

/** The detail's price tiers in their order; tiers without a number quantity and price are left out. */
export function priceTiers(detail: PartDetail | null): PriceTier[] {
  const list = detail?.price;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (t): t is PriceTier =>
      typeof t === "object" && t !== null && Number.isFinite(t.qty) && Number.isFinite(t.price),
  );
}

/**
 * The "Price" field's lines: one per tier when the detail has tiers, else the
 * record's unit price when it is above 0, else none (no field).
 */
export function priceLines(part: Pick<Part, "unit_price">, detail: PartDetail | null): string[] {
  const tiers = priceTiers(detail);
  if (tiers.length > 0) return tiers.map((t) => D.priceTier(t.qty, t.price));
  const unit = part.unit_price;
  return unit != null && Number.isFinite(unit) && unit > 0 ? [D.unitPrice(unit)] : [];
}

/** The detail's attributes as name and value, in the record's order. */
export function attributeRows(detail: PartDetail | null): Array<[string, string]> {
  const map = detail?.attributes;
  if (typeof map !== "object" || map === null || Array.isArray(map)) return [];
  return Object.entries(map as Record<string, unknown>).map(([k, v]) => [k, typeof v === "string" ? v : String(v)]);
}

/** The datasheet link, or null: only web addresses become links (the address comes from library data). */
export function datasheetLink(part: Pick<Part, "datasheet">): string | null {
  return part.datasheet && isWebLink(part.datasheet) ? part.datasheet : null;
}

/**
 * The "View on Digi-Key" link of a Digi-Key part, or null: the detail's
 * `detail_url`, put under the Digi-Key origin unless it begins with "http",
 * and then only when it is a web address.
 */
export function distributorLink(part: Pick<Part, "source" | "lcsc">, detail: PartDetail | null): string | null {
  if (partSource(part) !== "digikey") return null;
  const url = detailText(detail, "detail_url");
  if (!url) return null;
  const link = url.startsWith("http") ? url : DISTRIBUTOR_ORIGINS.digikey + url;
  return isWebLink(link) ? link : null;
}
