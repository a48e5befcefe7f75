// qm-harness starts what the application starts once its state has loaded
// (the kept search data read, the libraries warmed with their derived
// search data, the library check): once the derived data is built, the
// search and the counts answer from it, and it is kept for the next start,
// which answers from the kept file without building; --no-warm-up starts
// none of it, and the statements answer (the same rows).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { HARNESS, makeHome, runHarness, startHarness, waitFor } from "../lib/app.mjs";
import { GEN, missing } from "../lib/sim.mjs";

const KEY = "qm-start-test";
const FROM_DERIVED = "answered from derived search data";

const search = (query) => ({
  cmd: "search_parts",
  args: { query, library: null, minStock: null, limit: 50, offset: 0, sort: "stock_desc", specFilters: [] },
});
const categories = (query) => ({ cmd: "get_categories", args: { query, specFilters: [] } });

describe("the harness starts what the application starts", { skip: missing(GEN, HARNESS) ?? false }, () => {
  let home;
  let kept;
  before(() => {
    home = makeHome();
    home.env.QM_LOG = "debug";
    fs.mkdirSync(home.dataDir, { recursive: true });
    execFileSync(GEN, ["--parts", "5000", "--seed", "3", path.join(home.dataDir, `${KEY}.sqlite3`)]);
    fs.writeFileSync(path.join(home.dataDir, "config.json"), JSON.stringify({ installed_libraries: [KEY] }));
    kept = path.join(home.dataDir, `${KEY}.search`);
  });
  after(() => home?.remove());

  let firstRows;
  test("once the derived data is built, the search and the counts answer from it, and it is kept", async () => {
    const h = startHarness(home);
    await h.waitForLog("kept search data written");
    const before = h.stderr().length;
    const rows = await h.send(search("resistor 0402"));
    const counts = await h.send(categories("resistor 0402"));
    assert.equal(rows.ok, true, rows.error);
    assert.equal(counts.ok, true, counts.error);
    assert.ok(rows.value.length > 0);
    for (const operation of ["search", "categories"]) {
      const seen = new RegExp(`answered from derived search data.*operation="?${operation}`);
      await waitFor(() => seen.test(h.stderr().slice(before)), { what: `the ${operation} answered from derived data` });
    }
    assert.equal(await h.close(), 0);
    assert.ok(fs.existsSync(kept));
    firstRows = rows.value;
  });

  test("a later start answers a search sent at once from the kept file, building nothing", async () => {
    const h = startHarness(home);
    const rows = await h.send(search("resistor 0402"));
    assert.equal(rows.ok, true, rows.error);
    assert.deepEqual(rows.value, firstRows);
    // The log reaches its pipe beside the reply's, not always before it.
    await h.waitForLog("kept search data read");
    await h.waitForLog(FROM_DERIVED);
    await h.waitForLog("libraries warmed");
    assert.ok(!h.stderr().includes("derived search data built"), h.stderr());
    assert.equal(await h.close(), 0);
  });

  test("--no-warm-up leaves every answer to the statements: the same rows, nothing built or kept", async () => {
    fs.rmSync(kept);
    const { code, replies, stderr } = await runHarness(home, [search("resistor 0402")], ["--no-warm-up"]);
    assert.equal(code, 0);
    assert.deepEqual(replies[0], { ok: true, value: firstRows });
    assert.ok(!stderr.includes(FROM_DERIVED), stderr);
    assert.ok(!stderr.includes("derived search data built"), stderr);
    assert.ok(!fs.existsSync(kept));
  });
});
