// Library installation end to end: the real executable, a fresh home, the
// local parts API simulator serving a generated library of 100,000 parts.
//
// 1. Through qm-harness (pointed at the simulator with --api-base): the
//    download installs the library with ordered, few progress events; a
//    second run (a restart) finds it installed and searchable.
// 2. Through the real window and its bridge (WebKitWebDriver, the
//    "--automation" switch of development builds): the same journey, the
//    search in the same process right after the download, then a restart.
//    The window's parts API address is the build's QM_API_BASE, so this part
//    needs a build whose address is http://127.0.0.1:<port> (the development
//    default, port 18561) and starts the simulator on that port; otherwise it
//    skips and says why.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { APP, HARNESS, makeHome, runHarness, startSession, waitFor } from "../lib/app.mjs";
import { GEN, SIM, buildApiPort, generateLibrary, missing, startSim } from "../lib/sim.mjs";

const KEY = "qm-catalog-top100k";
const PARTS = 100000;

const SEARCH_0402 = {
  query: "0402", library: null, minStock: null, limit: 100, offset: 0, sort: null,
  manufacturer: null, category: null, subcategory: null, package: null, specFilters: [],
};


// The download's events, then those of the install's last phase (the
// search data prepared and kept): in order, each counting up to its total.
function checkProgress(all, total) {
  const firstPreparing = all.findIndex((p) => p.phase === "preparing");
  assert.ok(firstPreparing > 0, "the download's events, then the preparation's");
  const events = all.slice(0, firstPreparing);
  const preparing = all.slice(firstPreparing);
  let done = 0;
  for (const p of preparing) {
    assert.deepEqual(Object.keys(p), ["key", "phase", "downloaded", "total"]);
    assert.equal(p.phase, "preparing");
    assert.ok(p.downloaded / p.total >= done && p.downloaded <= p.total, "in order");
    done = p.downloaded / p.total;
  }
  assert.equal(done, 1, "the last event reports the phase done");
  assert.ok(events.length > 0, "progress events arrive");
  assert.ok(events.length <= 102, `few progress events (${events.length})`);
  let previous = 0;
  for (const p of events) {
    assert.deepEqual(Object.keys(p), ["key", "phase", "downloaded", "total"]);
    assert.equal(p.key, KEY);
    assert.equal(p.phase, "downloading");
    assert.equal(p.total, total, "total is the catalog's size_bytes");
    assert.ok(p.downloaded >= previous, "in order");
    previous = p.downloaded;
  }
  assert.equal(previous, total, "the last event reports the whole file");
}

describe("library download end to end", () => {
  let libraries;
  let served;
  before(() => {
    if (missing(SIM, GEN)) return;
    libraries = fs.mkdtempSync(path.join(process.env.TMPDIR ?? "/tmp", "qm-e2e-libs-"));
    served = path.join(libraries, `${KEY}.sqlite3`);
    return generateLibrary(served, { parts: PARTS, seed: 1 });
  });
  after(() => {
    if (libraries) fs.rmSync(libraries, { recursive: true, force: true });
  });

  test("through qm-harness: install, then a restart finds the library", { skip: missing(SIM, GEN, HARNESS) ?? false }, async () => {
    const home = makeHome();
    const sim = await startSim(libraries);
    try {
      const options = ["--api-base", sim.base, "--site-base", sim.base, "--release-base", sim.base];
      const first = await runHarness(home, [{ cmd: "download_library", args: { key: KEY } }], options);
      assert.deepEqual(first.replies, [{ ok: true, value: null }], first.stderr.slice(-2000));
      const progress = first.events.filter((e) => e.event === "download-progress").map((e) => e.payload);
      checkProgress(progress, fs.statSync(served).size);

      const installed = path.join(home.dataDir, `${KEY}.sqlite3`);
      assert.ok(fs.readFileSync(installed).equals(fs.readFileSync(served)), "the installed file is the served one");
      const temporary = fs.readdirSync(home.dataDir).filter((n) => n.endsWith(".tmp") || n.includes(".tmp-"));
      assert.deepEqual(temporary, [], "no temporary file is left");
      const config = JSON.parse(fs.readFileSync(path.join(home.dataDir, "config.json"), "utf8"));
      assert.deepEqual(config.installed_libraries, [KEY]);

      const second = await runHarness(
        home,
        [{ cmd: "get_library_status", args: { key: KEY } }, { cmd: "search_parts", args: SEARCH_0402 }],
        options,
      );
      const [status, search] = second.replies;
      assert.equal(status.ok, true);
      assert.equal(status.value.installed, true);
      assert.equal(status.value.size_mb, fs.statSync(served).size / 1048576);
      assert.equal(search.ok, true, JSON.stringify(search));
      assert.ok(search.value.length > 0, "search_parts 0402 answers rows");
      assert.equal(sim.requests().filter((l) => l.startsWith("GET /files/")).length, 1);
    } finally {
      await sim.stop();
      home.remove();
    }
  });

  const port = buildApiPort();
  const windowSkip = missing(SIM, GEN, APP) ?? (process.env.DISPLAY ? null : "no X display") ?? port.reason ?? false;

  test("through the window's bridge: install, search, restart", { skip: windowSkip }, async () => {
    const home = makeHome();
    const sim = await startSim(libraries, port.port);
    let session;
    try {
      session = await startSession(home);
      await session.setTimeouts({ script: 300000 });
      const result = await session.executeAsync(
        `const [key, done] = arguments;
         const seen = [];
         // As text: the page's key order, which WebDriver's own encoding would lose.
         const stop = window.__quillmar.listen("download-progress", (p) => seen.push(JSON.stringify(p)));
         window.__quillmar.invoke("download_library", { key }).then(
           (value) => setTimeout(() => { stop(); done({ ok: true, value, seen }); }, 200),
           (error) => { stop(); done({ ok: false, error, seen }); });`,
        [KEY],
      );
      assert.equal(result.ok, true, JSON.stringify(result.error));
      assert.equal(result.value, null);
      checkProgress(result.seen.map((t) => JSON.parse(t)), fs.statSync(served).size);

      const search = await session.call("invoke", "search_parts", SEARCH_0402);
      assert.equal(search.ok, true, JSON.stringify(search.error));
      assert.ok(search.value.length > 0, "search_parts 0402 answers rows");
      await session.close();
      session = null;

      // A restart opens the installed library again.
      session = await startSession(home);
      const configAfter = await session.call("invoke", "get_app_config", {});
      assert.deepEqual(configAfter.value.installed_libraries, [KEY]);
      const status = await session.call("invoke", "get_library_status", { key: KEY });
      assert.equal(status.value.installed, true);
      const again = await waitFor(async () => {
        const r = await session.call("invoke", "search_parts", SEARCH_0402);
        return r.ok && r.value.length > 0 ? r : null;
      }, { what: "search rows after the restart" });
      assert.ok(again.value.length > 0);
      assert.equal(sim.requests().filter((l) => l.startsWith("GET /files/")).length, 1, "nothing downloaded again");
    } finally {
      if (session) await session.close();
      await sim.stop();
      home.remove();
    }
  });
});
