// Part details and STEP models end to end: qm-harness against the simulator
// serving a generated library. The simulator's request log shows which
// commands reached the server and which were answered from the detail cache.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { HARNESS, makeHome, runHarness } from "../lib/app.mjs";
import { GEN, SIM, missing, startSim } from "../lib/sim.mjs";

const detail = (lcsc, source, sourcePn) => ({ cmd: "get_part_detail", args: { lcsc, source, sourcePn } });
const step = (lcsc, source) => ({ cmd: "get_part_step", args: { lcsc, source } });

const DEFAULT_DETAIL = {
  price: [], attributes: {}, symbol_ndjson: null, footprint_qmfp: null, model_title: null,
  model_transform: null, designator: null, has_model: false, detail_url: null, offers: [],
};

describe("part detail and STEP through the harness", { skip: missing(HARNESS, SIM, GEN) ?? false }, () => {
  let home;
  let libraries;
  let manifest;
  before(async () => {
    home = makeHome();
    libraries = path.join(home.root, "served");
    fs.mkdirSync(libraries);
    const manifestFile = path.join(home.root, "manifest.json");
    execFileSync(GEN, ["--parts", "300", "--seed", "5", "--manifest", manifestFile,
      path.join(libraries, "qm-detail-test.sqlite3")]);
    manifest = JSON.parse(fs.readFileSync(manifestFile, "utf8"));
  });
  after(() => home?.remove());

  const withSim = async (args, body) => {
    const sim = await startSim(libraries, 0, args);
    try {
      return await body(sim);
    } finally {
      await sim.stop();
    }
  };
  const harness = (sim, invocations) => runHarness(home, invocations, ["--api-base", sim.base]);
  const partRequests = (sim) => sim.requests().filter((r) => /^GET \/(detail|mouser|digikey|step)\//.test(r));

  test("a second call is answered from the cache; distributor parts by their LCSC number", async () => {
    const jlc = manifest.parts.find((p) => p.source === "jlc");
    const mouser = manifest.parts.find((p) => p.source === "mouser");
    await withSim([], async (sim) => {
      const { code, replies } = await harness(sim, [
        detail(jlc.lcsc, null, null),
        detail(jlc.lcsc, "jlc", null),
        detail(mouser.lcsc, "mouser", null),
        detail(mouser.lcsc, "mouser", mouser.source_pn),
        detail(mouser.lcsc, "mouser", null),
        detail(mouser.lcsc, "mouser", "ANOTHER-PN"),
      ]);
      assert.equal(code, 0);
      const [first, second, refused, fetched, cached, samePart] = replies;
      assert.equal(first.ok, true, first.error);
      assert.deepEqual(second, first);
      assert.deepEqual(Object.keys(first.value), Object.keys(DEFAULT_DETAIL));
      assert.ok(first.value.price.length > 0);
      assert.deepEqual(refused, { ok: false, error: "Mouser part detail requires source_pn" });
      assert.equal(fetched.ok, true, fetched.error);
      assert.deepEqual(cached, fetched);
      assert.deepEqual(samePart, fetched);
      assert.deepEqual(partRequests(sim), [
        `GET /detail/${jlc.lcsc}`,
        `GET /mouser/detail/${mouser.source_pn}`,
      ]);
    });
  });

  test("an unknown part is the default detail and is asked for again", async () => {
    await withSim([], async (sim) => {
      const { replies } = await harness(sim, [detail(987654321, null, null), detail(987654321, null, null)]);
      for (const r of replies) assert.deepEqual(r, { ok: true, value: DEFAULT_DETAIL });
      assert.deepEqual(partRequests(sim), ["GET /detail/987654321", "GET /detail/987654321"]);
    });
  });

  test("a failing server caches nothing", async () => {
    const part = manifest.parts[0];
    await withSim(["--detail-status", "500"], async (sim) => {
      const { replies } = await harness(sim, [detail(part.lcsc, null, null), detail(part.lcsc, null, null)]);
      for (const r of replies) {
        assert.deepEqual(r, { ok: false, error: "detail fetch failed: HTTP 500 Internal Server Error" });
      }
      assert.equal(partRequests(sim).length, 2);
    });
  });

  test("STEP models: text for a part with a model, null for distributor sources without a request", async () => {
    await withSim([], async (sim) => {
      const details = await harness(sim, manifest.parts.slice(0, 80).map((p) => detail(p.lcsc, null, null)));
      const index = details.replies.findIndex((r) => r.ok && r.value.has_model);
      assert.ok(index >= 0, "no part with a model among the first 80");
      const withModel = manifest.parts[index];
      const before = partRequests(sim).length;
      const { replies } = await harness(sim, [
        step(withModel.lcsc, null),
        step(withModel.lcsc, "mouser"),
        step(withModel.lcsc, "digikey"),
        step(withModel.lcsc, "Mouser"),
        step(987654321, null),
      ]);
      const [text, mouser, digikey, capital, unknown] = replies;
      assert.equal(text.ok, true, text.error);
      assert.match(text.value, /^ISO-10303-21;\nHEADER;\n/);
      assert.match(text.value, /MANIFOLD_SOLID_BREP/);
      assert.deepEqual(mouser, { ok: true, value: null });
      assert.deepEqual(digikey, { ok: true, value: null });
      assert.deepEqual(capital, text);
      assert.deepEqual(unknown, { ok: true, value: null });
      assert.deepEqual(partRequests(sim).slice(before), [
        `GET /step/${withModel.lcsc}`,
        `GET /step/${withModel.lcsc}`,
        "GET /step/987654321",
      ]);
    });
  });

  test("STEP faults give their messages", async () => {
    // Any part with a model will do; find one first.
    let lcsc;
    await withSim([], async (sim) => {
      const { replies } = await harness(sim, manifest.parts.slice(0, 80).map((p) => step(p.lcsc, null)));
      lcsc = manifest.parts[replies.findIndex((r) => r.ok && r.value !== null)].lcsc;
    });
    const cases = [
      [["--step-status", "500"], "step fetch failed: HTTP 500 Internal Server Error"],
      [["--step-plain"], "failed to decompress STEP: invalid gzip header"],
      [["--step-bad-crc"], "failed to decompress STEP: corrupt gzip stream does not have a matching checksum"],
      [["--step-truncated"], "failed to decompress STEP: unexpected end of gzip stream"],
    ];
    for (const [args, error] of cases) {
      await withSim(args, async (sim) => {
        const { replies } = await harness(sim, [step(lcsc, null)]);
        assert.deepEqual(replies[0], { ok: false, error }, args.join(" "));
      });
    }
    await withSim(["--step-bad-utf8"], async (sim) => {
      const { replies } = await harness(sim, [step(lcsc, null)]);
      assert.equal(replies[0].ok, true, replies[0].error);
      assert.ok(replies[0].value.includes("\uFFFD \uFFFD("));
    });
  });
});
