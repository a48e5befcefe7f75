// The page tests' scripted back end (ui/test/page/fake-backend.js) against the
// real dispatcher: every command the page tests send, with the fake's answer,
// goes through qm-harness against generated libraries (installed in a scratch
// home and served by the simulator), and the two answers must have the same
// shape: the same record keys and value kinds, recursively. Argument errors,
// whose texts the fake takes from the command table, must be the same texts.
//
// The requests are recorded by running the page test files with QM_PAGE_CALLS
// set (ui/test/page/harness.mjs); QM_PAGE_CALLS naming an existing recording
// reuses it instead.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { BUILD, HARNESS, makeHome, runHarness } from "../lib/app.mjs";
import { GEN, SIM, firstPartWithModel, missing, startSim } from "../lib/sim.mjs";

const PAGE_TESTS = ["page/page", "page/detail-page", "page/settings-updates", "chromium/model-viewer"]
  .map((name) => path.join(import.meta.dirname, "..", `${name}.test.mjs`));

// The commands the harness answers from the scratch home and the simulator;
// the others open the desktop, the credential store, a download or KiCad,
// which their own tests cover.
const REPLAYED = new Set(["get_app_config", "get_debug_bundle", "search_parts", "get_categories", "get_manufacturers",
  "get_packages", "get_category_facets", "get_spec_value_facets", "get_library_status", "get_available_libraries",
  "detect_kicad", "validate_kicad_project", "get_part_detail", "get_part_step", "save_app_config", "add_recent_project", "frontend_log"]);
// Commands that change the scratch home go last, so that every reading
// command sees the libraries as installed.
const WRITES = new Set(["save_app_config", "add_recent_project", "frontend_log"]);

// Differences a page test makes on purpose: the page's own defaults for
// configuration keys the dispatcher always answers ("switches: defaults for
// absent keys" in settings-updates.test.mjs takes them out of the fake's
// configuration).
const ON_PURPOSE = new Set(["import_link_mouser", "import_link_digikey", "import_field_lcsc"]
  .map((key) => `get_app_config: $.${key}: only the dispatcher answers it`));

/** The kind of a JSON value: string, number, boolean, null, array or object. */
export const kindOf = (v) => (v === null ? "null" : Array.isArray(v) ? "array" : typeof v);

// Answer members whose keys are the data's (a part's attribute names, library
// keys), per command: their values are compared by the first ones, as arrays'.
const MAPS = { get_part_detail: ["$.attributes"], get_app_config: ["$.library_versions", "$.installed_db"] };

/**
 * Where `fake` and `real` differ in shape, as "path: why" texts. An array's
 * elements are compared by the first ones, as are the values of the members
 * at `maps`; an empty array or object, or a null on either side, says nothing
 * about the other's shape (it is the data's).
 */
export function shapeDifferences(fake, real, at = "$", maps = []) {
  const [f, r] = [kindOf(fake), kindOf(real)];
  if (f === "null" || r === "null") return [];
  if (f !== r) return [`${at}: the fake answers ${f}, the dispatcher ${r}`];
  if (f === "array") return fake.length && real.length ? shapeDifferences(fake[0], real[0], `${at}[0]`, maps) : [];
  if (f !== "object") return [];
  const [fk, rk] = [Object.keys(fake), Object.keys(real)];
  if (!fk.length || !rk.length) return [];
  if (maps.includes(at)) return shapeDifferences(fake[fk[0]], real[rk[0]], `${at}[*]`, maps);
  return [
    ...fk.filter((k) => !(k in real)).map((k) => `${at}.${k}: only the fake answers it`),
    ...rk.filter((k) => !(k in fake)).map((k) => `${at}.${k}: only the dispatcher answers it`),
    ...fk.filter((k) => k in real).flatMap((k) => shapeDifferences(fake[k], real[k], `${at}.${k}`, maps)),
  ];
}

/** The page tests' requests with the fake's answers: from QM_PAGE_CALLS, or by running the page tests. */
function recordedCalls(dir) {
  const given = process.env.QM_PAGE_CALLS;
  if (given && fs.existsSync(given)) return { file: given, status: 0 };
  const file = path.join(dir, "page-calls.jsonl");
  // The runner's own marker would make the inner run report to this one instead of running.
  const { NODE_TEST_CONTEXT, ...env } = process.env;
  const run = spawnSync(process.execPath, ["--test", "--test-concurrency=1", ...PAGE_TESTS], {
    env: { ...env, BUILD, QM_PAGE_CALLS: file }, encoding: "utf8", maxBuffer: 64 << 20,
  });
  return { file, status: run.status, output: run.stdout.split("\n").filter((l) => /^# (pass|fail)/.test(l)).join(", ") };
}

describe("the page tests' fake back end against the dispatcher", {
  skip: missing(HARNESS, SIM, GEN, path.join(BUILD, "command-table.json")) ?? false,
}, () => {
  let home;
  let sim;
  let calls;
  let part;
  let modelled;
  before(async () => {
    home = makeHome();
    const served = path.join(home.root, "served");
    fs.mkdirSync(served);
    fs.mkdirSync(home.dataDir, { recursive: true });
    const manifest = path.join(home.root, "manifest.json");
    // The fake's two libraries, under their keys: installed and served.
    for (const [key, seed] of [["qm-catalog", 3], ["qm-extra", 4]]) {
      const file = path.join(home.dataDir, `${key}.sqlite3`);
      spawnSync(GEN, ["--parts", "2000", "--seed", String(seed), ...(key === "qm-catalog" ? ["--manifest", manifest] : []), file]);
      fs.copyFileSync(file, path.join(served, `${key}.sqlite3`));
    }
    fs.writeFileSync(path.join(home.dataDir, "config.json"), JSON.stringify({ installed_libraries: ["qm-catalog", "qm-extra"] }));
    sim = await startSim(served);
    part = JSON.parse(fs.readFileSync(manifest, "utf8")).parts.find((p) => p.source === "jlc");
    modelled = await firstPartWithModel(sim.base, manifest);
    const recording = recordedCalls(home.root);
    assert.ok(fs.existsSync(recording.file), `the page tests recorded nothing (exit ${recording.status}: ${recording.output})`);
    calls = fs.readFileSync(recording.file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  });
  after(async () => {
    await sim?.stop();
    home?.remove();
  });

  test("every answer the fake gives has the dispatcher's shape; argument errors have its texts", async () => {
    // The fake's part numbers are its own: a detail or a model is asked of a generated part.
    const asked = (c) => (c.cmd === "get_part_detail" ? { ...c.args, lcsc: part.lcsc }
      : c.cmd === "get_part_step" ? { ...c.args, lcsc: (modelled ?? part).lcsc } : c.args);
    const requests = new Map();
    for (const c of calls) {
      if (!REPLAYED.has(c.cmd) || c.scripted) continue;
      const line = JSON.stringify({ cmd: c.cmd, args: asked(c) });
      if (!requests.has(line)) requests.set(line, { cmd: c.cmd, args: asked(c), replies: [] });
      requests.get(line).replies.push(c.reply);
    }
    const replay = [...requests.values()].sort((a, b) => WRITES.has(a.cmd) - WRITES.has(b.cmd));
    const sentCmds = new Set(replay.map((r) => r.cmd));
    for (const cmd of ["get_app_config", "search_parts", "get_categories", "get_manufacturers", "get_packages",
      "get_category_facets", "get_spec_value_facets", "get_part_detail", "save_app_config"]) {
      assert.ok(sentCmds.has(cmd), `the page tests sent ${cmd}`);
    }

    const { code, replies } = await runHarness(home, replay.map(({ cmd, args }) => ({ cmd, args })),
      ["--api-base", sim.base, "--site-base", sim.base, "--release-base", sim.base]);
    assert.equal(code, 0);
    assert.equal(replies.length, replay.length);
    const mismatches = new Set();
    replay.forEach(({ cmd, args, replies: fakes }, i) => {
      const real = replies[i];
      for (const fake of fakes) {
        const where = `${cmd} ${JSON.stringify(args)}`;
        if (!fake.ok && !real.ok) {
          if (fake.error !== real.error) mismatches.add(`${cmd}: the fake fails with "${fake.error}", the dispatcher with "${real.error}"`);
        } else if (fake.ok !== real.ok) {
          mismatches.add(`${where}: the fake ${fake.ok ? "answers" : `fails with "${fake.error}"`}, the dispatcher ${real.ok ? "answers" : `fails with "${real.error}"`}`);
        } else {
          for (const d of shapeDifferences(fake.value, real.value, "$", MAPS[cmd])) mismatches.add(`${cmd}: ${d}`);
        }
      }
    });
    assert.deepEqual([...mismatches].filter((m) => !ON_PURPOSE.has(m)), []);
  });
});

describe("shape comparison", () => {
  const cases = [
    ["same record", { a: 1, b: "x", c: [{ d: true }] }, { a: 2, b: "y", c: [{ d: false }, {}] }, []],
    ["a key only in the fake", { a: 1, b: 2 }, { a: 1 }, ["$.b: only the fake answers it"]],
    ["a key only in the real one", { a: 1 }, { a: 1, z: null }, ["$.z: only the dispatcher answers it"]],
    ["a kind differs, deep in an array", [{ a: [{ n: 1 }] }], [{ a: [{ n: "1" }] }], ["$[0].a[0].n: the fake answers number, the dispatcher string"]],
    ["null and empty containers say nothing", { a: null, b: [], c: {} }, { a: "x", b: [1], c: { k: 1 } }, []],
    ["array against object", { a: [] }, { a: {} }, ["$.a: the fake answers array, the dispatcher object"]],
    ["a map's keys are data, its values are not", { m: { x: "1" } }, { m: { y: 2 } }, ["$.m[*]: the fake answers string, the dispatcher number"]],
  ];
  for (const [name, fake, real, want] of cases) {
    test(name, () => assert.deepEqual(shapeDifferences(fake, real, "$", ["$.m"]), want));
  }
});
