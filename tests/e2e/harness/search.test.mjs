// Part search end to end: qm-harness with a fresh home whose one installed
// library is a generated 5,000-part library, checked against the generator's
// manifest (the rows every query must find). These runs check the
// statements, so they start none of the start-up's work (--no-warm-up); the
// last test holds the answers of the derived search data, once start-up has
// built it, to theirs.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { HARNESS, makeHome, runHarness, startHarness } from "../lib/app.mjs";
import { GEN, missing } from "../lib/sim.mjs";

const KEY = "qm-search-test";

const search = (query, extra = {}) => ({
  cmd: "search_parts",
  args: {
    query, library: null, minStock: null, limit: 100, offset: 0, sort: null,
    manufacturer: null, category: null, subcategory: null, package: null, specFilters: [], ...extra,
  },
});

// Lower-case tokens as the library's full-text index cuts them.
const tokens = (text) => (text ?? "").toLowerCase().split(/[^a-z0-9ω]+/u).filter(Boolean);

describe("search through the harness", { skip: missing(GEN, HARNESS) ?? false }, () => {
  let home;
  let manifest;
  let byNumber;
  before(() => {
    home = makeHome();
    fs.mkdirSync(home.dataDir, { recursive: true });
    const manifestFile = path.join(home.root, "manifest.json");
    execFileSync(GEN, ["--parts", "5000", "--seed", "11", "--manifest", manifestFile, path.join(home.dataDir, `${KEY}.sqlite3`)]);
    fs.writeFileSync(path.join(home.dataDir, "config.json"), JSON.stringify({ installed_libraries: [KEY] }));
    manifest = JSON.parse(fs.readFileSync(manifestFile, "utf8"));
    byNumber = new Map(manifest.parts.map((p) => [p.lcsc, p]));
  });
  after(() => home?.remove());

  const words = (p) => {
    const c = manifest.categories[p.category_id - 1];
    return [String(p.lcsc), p.mfr, p.description, p.manufacturer, p.package, c.category, c.subcategory].flatMap(tokens);
  };
  const matches = (p, term) => words(p).some((w) => w.startsWith(term.toLowerCase()));
  const inStockAtAll = (p) => Number.isInteger(p.stock);
  const statements = (invocations) => runHarness(home, invocations, ["--no-warm-up"]);

  test("0402, 100nF and a part number give the expected rows", async () => {
    const part = manifest.parts.find((p) => p.stock > 0 && p.lcsc > 1000 && p.manufacturer !== "");
    const { code, replies } = await statements([search("0402"), search("100nF"), search(`C${part.lcsc}`)]);
    assert.equal(code, 0);
    for (const r of replies) assert.equal(r.ok, true, r.error);
    const [r0402, r100n, rPart] = replies.map((r) => r.value);

    // "0402" is part number 402 when the library has it, else the word.
    const p402 = byNumber.get(402);
    if (p402 && inStockAtAll(p402)) {
      assert.deepEqual(r0402.map((r) => r.lcsc), [402]);
    } else {
      const expected = manifest.parts.filter((p) => inStockAtAll(p) && matches(p, "0402"));
      assert.equal(r0402.length, Math.min(100, expected.length));
      for (const r of r0402) assert.ok(matches(byNumber.get(r.lcsc), "0402"), `C${r.lcsc} does not match 0402`);
    }

    const capacitors = manifest.parts.filter((p) => inStockAtAll(p) && matches(p, "100nF"));
    assert.ok(capacitors.length > 10);
    assert.equal(r100n.length, Math.min(100, capacitors.length));
    for (const r of r100n) {
      assert.ok(r.description.includes("100nF"), r.description);
      assert.equal(r.category, "Capacitors");
    }

    assert.equal(rPart.length, 1);
    const want = part;
    const got = rPart[0];
    assert.deepEqual(Object.keys(got), [
      "lcsc", "category", "subcategory", "mfr", "package", "joints", "manufacturer", "description", "datasheet",
      "stock", "unit_price", "basic", "preferred", "has_cad", "has_model", "source", "source_pn",
    ]);
    assert.equal(got.lcsc, want.lcsc);
    assert.equal(got.mfr, want.mfr);
    assert.equal(got.package, want.package ?? "");
    assert.equal(got.manufacturer, want.manufacturer);
    assert.equal(got.description, want.description);
    assert.equal(got.stock, want.stock);
    assert.equal(got.unit_price, want.unit_price ?? 0);
    assert.equal(got.source, want.source);
    assert.equal(got.source_pn, want.source_pn);
    assert.equal(got.category, manifest.categories[want.category_id - 1].category);
  });

  test("counts follow the same query; a bad filter is refused by name", async () => {
    const { replies } = await statements([
      { cmd: "get_categories", args: { library: null, query: "100nF", manufacturer: null, package: null, specFilters: [] } },
      { cmd: "get_packages", args: { library: null, query: "4.7k", manufacturer: null, category: null, subcategory: null, specFilters: [] } },
      search("100nF", { specFilters: [{ values: ["50V"] }] }),
    ]);
    const [categories, packages, refused] = replies;
    assert.equal(categories.ok, true, categories.error);
    const inStock = manifest.parts.filter((p) => p.stock > 0 && matches(p, "100nF"));
    assert.equal(categories.value.reduce((n, c) => n + c.count, 0), inStock.length);
    // FTS5 rejects "4.7k*": the counts answer from the text match, as the search does.
    assert.equal(packages.ok, true, packages.error);
    assert.ok(packages.value.length > 0);
    assert.deepEqual(refused, {
      ok: false,
      error: "invalid args `specFilters` for command `search_parts`: missing field `key`",
    });
  });

  test("once start-up has built the derived search data, the same requests answer the same bytes", async () => {
    const part = manifest.parts.find((p) => p.stock > 0 && p.lcsc > 1000);
    const invocations = [
      search("0402"), search("100nF"), search(`C${part.lcsc}`), search("res", { sort: "stock_asc" }),
      search("", { category: "Resistors", limit: 50, offset: 20 }),
      ...["get_categories", "get_packages", "get_manufacturers"].map((cmd) => ({ cmd, args: { query: "100nF", specFilters: [] } })),
      { cmd: "get_spec_value_facets", args: { key: "Tolerance", query: "resistor", specFilters: [] } },
    ];
    const { replies: fromStatements } = await statements(invocations);
    const h = startHarness(home);
    await h.waitForLog("derived search data built");
    const fromDerived = [];
    for (const inv of invocations) fromDerived.push(await h.send(inv));
    assert.equal(await h.close(), 0);
    assert.deepEqual(fromDerived, fromStatements);
  });
});
