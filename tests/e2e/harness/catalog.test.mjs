// The library catalog end to end: get_available_libraries of the real
// dispatcher (qm-harness, pointed at the local parts API simulator) for a
// served folder of generated libraries, an error page, a catalog answered
// with an error status, and a server that is not there.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { HARNESS, freePort, makeHome, runHarness } from "../lib/app.mjs";
import { GEN, SIM, generateLibrary, missing, startSim } from "../lib/sim.mjs";

const skip = missing(HARNESS, SIM, GEN) ?? false;

const catalogVia = (home, base) =>
  runHarness(home, [{ cmd: "get_available_libraries", args: {} }], ["--api-base", base, "--site-base", base, "--release-base", base]);

describe("library catalog end to end", { skip }, () => {
  let dir;
  let home;
  before(async () => {
    dir = fs.mkdtempSync(path.join(process.env.TMPDIR ?? "/tmp", "qm-e2e-catalog-"));
    fs.mkdirSync(path.join(dir, "libs"));
    for (const [key, parts] of [["qm-catalog-jlc", 500], ["my-parts_lib", 300]]) {
      await generateLibrary(path.join(dir, "libs", `${key}.sqlite3`), { parts, seed: 3 });
    }
    home = makeHome();
  });
  after(() => {
    home?.remove();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test("lists the served libraries with names, sizes and flags", async () => {
    const sim = await startSim(path.join(dir, "libs"), 0, ["--min-client-version", "0.3"]);
    try {
      const { replies } = await catalogVia(home, sim.base);
      assert.equal(replies.length, 1);
      assert.equal(replies[0].ok, true, JSON.stringify(replies[0]));
      const answer = replies[0].value;
      assert.deepEqual(Object.keys(answer), ["libraries", "update_required", "min_client_version"]);
      assert.equal(answer.update_required, false);
      assert.equal(answer.min_client_version, "0.3");
      assert.deepEqual(answer.libraries.map((l) => [l.key, l.name]), [
        ["my-parts_lib", "My Parts Lib"],
        ["qm-catalog-jlc", "QuillMar Catalog (JLCPCB only)"],
      ]);
      for (const lib of answer.libraries) {
        assert.deepEqual(Object.keys(lib), ["key", "name", "description", "size_mb", "parts_total", "installed", "updated_at", "version", "update_available", "compatible"]);
        assert.equal(lib.installed, false);
        assert.equal(lib.compatible, true);
        assert.equal(lib.update_available, false);
      }
      assert.equal(answer.libraries[1].parts_total, 500);
      assert.deepEqual(sim.requests(), ["GET /metadata.json"]);
    } finally {
      await sim.stop();
    }
  });

  test("a newer minimum asks for an application update", async () => {
    const sim = await startSim(path.join(dir, "libs"), 0, ["--min-client-version", "0.10"]);
    try {
      const { replies } = await catalogVia(home, sim.base);
      assert.equal(replies[0].value.update_required, true);
      assert.equal(replies[0].value.min_client_version, "0.10");
    } finally {
      await sim.stop();
    }
  });

  test("the status plays no part; an error page does not decode", async () => {
    const file = path.join(dir, "metadata.json");
    fs.writeFileSync(file, '{"databases":[]}');
    const served = await startSim(path.join(dir, "libs"), 0, ["--metadata", file, "--metadata-status", "500"]);
    const page = await startSim(path.join(dir, "libs"), 0, ["--metadata-status", "404"]);
    try {
      assert.deepEqual((await catalogVia(home, served.base)).replies, [
        { ok: true, value: { libraries: [], update_required: false, min_client_version: null } },
      ]);
      assert.deepEqual((await catalogVia(home, page.base)).replies, [
        { ok: false, error: "error decoding response body: the catalog answered HTTP 404 Not Found" },
      ]);
    } finally {
      await served.stop();
      await page.stop();
    }
  });

  test("a server that is not there", async () => {
    const base = `http://127.0.0.1:${await freePort()}`;
    assert.deepEqual((await catalogVia(home, base)).replies, [
      { ok: false, error: `error sending request for url (${base}/metadata.json)` },
    ]);
  });
});
