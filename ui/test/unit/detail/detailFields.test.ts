import { describe, expect, test } from "vitest";
import { attributeRows, datasheetLink, distributorLink, priceLines } from "../../../src/lib/detail/detailFields.ts";

describe("price lines", () => {
  test.each([
    ["tiers in their order, four decimals", [{ qty: 10, price: 0.0123 }, { qty: 1, price: 0.5 }], 0.2, ["10+: $0.0123", "1+: $0.5000"]],
    ["no tiers: the unit price", [], 0.5, ["$0.5000"]],
    ["no tiers, unit price 0: no field", [], 0, []],
    ["no tiers, no unit price: no field", [], null, []],
    ["malformed tiers are skipped", [{ qty: "10", price: 1 }, null, { qty: 5, price: 0.25 }], 0, ["5+: $0.2500"]],
  ])("%s", (_name, price, unit, lines) => {
    expect(priceLines({ unit_price: unit as number | null }, { price })).toEqual(lines);
  });
});

describe("links", () => {
  test.each([
    ["https://example.com/ds.pdf", "https://example.com/ds.pdf"],
    ["http://example.com/ds.pdf", "http://example.com/ds.pdf"],
    ["javascript:alert(document.domain)", null],
    ["JavaScript:alert(1)", null],
    ["data:text/html,<script>alert(1)</script>", null],
    ["file:///etc/passwd", null],
    ["", null],
  ])("datasheet %j → %j", (datasheet, link) => expect(datasheetLink({ datasheet })).toBe(link));

  test.each([
    ["digikey", "/product-detail/en/x/1", "https://www.digikey.com/product-detail/en/x/1"],
    ["digikey", "https://www.digikey.de/p/1", "https://www.digikey.de/p/1"],
    ["digikey", "javascript:alert(1)", null],
    ["digikey", null, null],
    ["mouser", "https://www.mouser.com/p/1", null],
    ["jlc", "/p/1", null],
  ])("%s detail_url %j → %j", (source, url, link) =>
    expect(distributorLink({ source, lcsc: 1 }, { detail_url: url })).toBe(link));
});

test("attributes keep the record's order; non-text values read as text", () => {
  expect(attributeRows({ attributes: { Voltage: "16V", Tolerance: "±10%", Pins: 2 } })).toEqual([
    ["Voltage", "16V"], ["Tolerance", "±10%"], ["Pins", "2"],
  ]);
  expect(attributeRows({ attributes: null })).toEqual([]);
});
