// Libraries changing under running queries, in the real window: an installed
// library is updated (downloaded again) and then deleted from the settings
// panel while the search field is being typed into, so the page's own
// searches and counts are in flight, and while a steady stream of search and
// count calls goes through the bridge beside them. The process must stay up,
// every call must be answered (rows, or one message text), the page must
// raise no unhandled error, and afterwards it must show what is installed:
// the settings cards and the configuration, and the rows a fresh search for
// the typed words gives now.
//
// Two generated libraries are installed through qm-harness before the
// window starts; the simulator serves its catalog from a file the test
// rewrites to offer the update. Needs what every real-window test needs
// (lib/window.mjs) and qm-harness.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { HARNESS, makeHome, readLog, runHarness, sleep, waitFor } from "../lib/app.mjs";
import { generateLibrary, startSim } from "../lib/sim.mjs";
import { openWindow, startBuildSim, windowSkipReason } from "../lib/window.mjs";

const skip = windowSkipReason([[HARNESS, "qm-harness"]]);
const BIG = "qm-catalog";
const SMALL = "qm-basic";
const WORDS = ["0402", "100nF", "resistor", "LED", "10k", "0603", "capacitor", "1uF"];

let home, sim, s, served, metadataFile, catalog;

/** The catalog the simulator serves from now on. */
function writeCatalog() {
  fs.writeFileSync(metadataFile, JSON.stringify(catalog));
}

before(async () => {
  if (skip) return;
  home = makeHome();
  served = path.join(home.root, "served");
  fs.mkdirSync(served);
  // Large enough that a search and its counts take a while.
  await generateLibrary(path.join(served, `${BIG}.sqlite3`), { parts: 100000, seed: 1 });
  await generateLibrary(path.join(served, `${SMALL}.sqlite3`), { parts: 3000, seed: 3 });
  // The catalog as the simulator generates it, then served from a file;
  // both libraries installed from that first simulator.
  const first = await startSim(served);
  try {
    catalog = await (await fetch(`${first.base}/metadata.json`)).json();
    const bases = ["--api-base", first.base, "--site-base", first.base, "--release-base", first.base];
    const installed = await runHarness(home, [BIG, SMALL].map((key) => ({ cmd: "download_library", args: { key } })), bases);
    assert.deepEqual(installed.replies, [{ ok: true, value: null }, { ok: true, value: null }], installed.stderr.slice(-2000));
  } finally {
    await first.stop();
  }
  metadataFile = path.join(home.root, "metadata.json");
  writeCatalog();
  // The window's downloads take some seconds (about 6 for the big library),
  // so the page's searches run while the update is still on its way.
  sim = await startBuildSim(served, ["--metadata", metadataFile, "--chunk-bytes", "65536", "--chunk-delay-ms", "4"]);

  s = await openWindow(home);
  await s.session.setTimeouts({ script: 120000 });
  await s.until(`document.querySelector(".search-input")`, "the main view");
  // Errors that escape the page's own handling, counted from here on.
  await s.run(`window.__escaped = [];
    addEventListener("error", (e) => window.__escaped.push("error: " + e.message));
    addEventListener("unhandledrejection", (e) => window.__escaped.push("rejection: " + String(e.reason?.message ?? e.reason)));`);
});

after(async () => {
  await s?.close();
  await sim?.stop();
  home?.remove();
});

// Keeps four bridge calls in flight at all times until stopped: the search
// and the three counts over every library and over the big one by name,
// each call answered either with its rows or with one message text.
const START_PRESSURE = `
  const [words, big] = arguments;
  const none = { manufacturer: null, category: null, subcategory: null, package: null, specFilters: [] };
  const forms = [
    (q, library) => ["search_parts", { query: q, library, minStock: null, limit: 100, offset: 0, sort: null, ...none }],
    (q, library) => ["get_categories", { library, query: q, manufacturer: null, package: null, specFilters: [] }],
    (q, library) => ["get_manufacturers", { library, query: q, category: null, subcategory: null, package: null, specFilters: [] }],
    (q, library) => ["get_packages", { library, query: q, ...none }],
  ];
  const p = { sent: 0, answered: 0, rows: 0, messages: [], bad: [], stop: false, done: false };
  window.__pressure = p;
  const lane = async (n) => {
    for (let i = n; !p.stop; i += 4) {
      const [cmd, args] = forms[i % forms.length](words[i % words.length], i % 3 === 0 ? big : null);
      p.sent++;
      try {
        const value = await window.__quillmar.invoke(cmd, args);
        if (Array.isArray(value)) p.rows++;
        else p.bad.push(cmd + " answered " + JSON.stringify(value));
      } catch (error) {
        if (typeof error === "string" && error.length > 0) p.messages.push(cmd + ": " + error);
        else p.bad.push(cmd + " failed with " + JSON.stringify(error));
      }
      p.answered++;
    }
  };
  Promise.all([0, 1, 2, 3].map(lane)).then(() => (p.done = true));
  return true;`;

/**
 * Types one word after another into the search field (each replacing the
 * last, then a pause of 150 to 400 ms, so the debounced search and its
 * counts start and are sometimes overtaken by the next word), at least
 * `atLeast` words and then until `enough` answers true; at most `timeoutMs`.
 */
async function typeWords(atLeast, enough = async () => true, what = "", timeoutMs = 180000) {
  const deadline = Date.now() + timeoutMs;
  for (let typed = 0; ; ) {
    const word = WORDS[typed % WORDS.length];
    const shown = await s.run(`return document.querySelector(".search-input").value.length;`);
    await s.type(".search-input", "\uE003".repeat(shown) + word);
    typed++;
    await sleep(150 + ((typed * 97) % 250));
    if (typed >= atLeast && (await enough())) return;
    if (Date.now() > deadline) throw new Error(`timed out typing while waiting for ${what}`);
  }
}

/** Stops the bridge calls and waits until every one is answered; answers the tally. */
async function stopPressure() {
  await s.run(`window.__pressure.stop = true; return true;`);
  return s.until(`window.__pressure.done && window.__pressure`, "every bridge call to be answered", 60000);
}

/** The process is up and its bridge still answers. */
async function assertAlive() {
  const pid = s.session.appPid;
  assert.ok(fs.existsSync(`/proc/${pid}`), "the application process is running");
  assert.notEqual(fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1][0], "Z", "the process has not ended");
  const config = await s.session.call("invoke", "get_app_config", {});
  assert.equal(config.ok, true, JSON.stringify(config));
  return config.value;
}

/** Once the search has settled: the rows the page shows equal those a search for its words gives now. */
async function assertRowsAreFresh() {
  await s.until(`!document.querySelector(".search-spinner")`, "the search to settle");
  await sleep(300);
  await s.until(`!document.querySelector(".search-spinner")`, "the search to settle");
  const result = await s.session.executeAsync(
    `const done = arguments[0];
     const query = document.querySelector(".search-input").value.trim();
     const shown = [...document.querySelectorAll(".part-row")].slice(0, 100)
       .map((r) => r.querySelector(".part-lcsc").textContent + "|" + r.querySelector(".part-row-desc").textContent);
     window.__quillmar.invoke("search_parts", { query, library: null, minStock: 0, limit: 100, offset: 0,
       sort: "stock_desc", manufacturer: null, category: null, subcategory: null, package: null, specFilters: [] })
       .then((rows) => done({ query, shown, fresh: rows.map((p) => p.source_pn + "|" + p.description) }),
             (error) => done({ query, shown, error }));`,
  );
  assert.equal(result.error, undefined, JSON.stringify(result.error));
  assert.ok(result.fresh.length > 0, `the search for ${result.query} finds parts`);
  assert.deepEqual(result.shown, result.fresh, `the page shows what a search for "${result.query}" gives now`);
}

/** Every bridge call was answered, with rows or a message, and nothing escaped the page. */
async function assertEverythingAnswered(t, tally, what) {
  t.diagnostic(`${what}: ${tally.sent} bridge calls, ${tally.rows} answered with rows, ${tally.messages.length} with a message`);
  assert.equal(tally.answered, tally.sent, "every bridge call answered");
  assert.ok(tally.sent >= 40, `calls were in flight during the ${what} (${tally.sent})`);
  assert.deepEqual(tally.bad, [], "every answer is rows or one message text");
  assert.deepEqual(await s.run(`return window.__escaped;`), [], "no error escaped the page");
  assert.doesNotMatch(readLog(home), /uncaught error: |unhandled promise rejection: /, "no page error reached the log");
}

const card = (key) => `.settings-card[data-key="${key}"]`;

describe("libraries changing under running queries", { skip: skip ?? false }, () => {
  test("an update downloaded while the page searches", async (t) => {
    // A newer copy of the big library: other parts, another version.
    const fresh = path.join(home.root, `${BIG}.new.sqlite3`);
    await generateLibrary(fresh, { parts: 100000, seed: 2 });
    fs.renameSync(fresh, path.join(served, `${BIG}.sqlite3`));
    const entry = catalog.databases.find((d) => d.key === BIG);
    Object.assign(entry, { version: "1.1.0", updated_at: "2099-01-01T00:00:00Z", size_bytes: fs.statSync(path.join(served, `${BIG}.sqlite3`)).size });
    writeCatalog();

    await s.type(".search-input", WORDS[0]);
    await s.until(`document.querySelectorAll(".part-row").length > 0`, "the first results");
    await s.click(".settings-btn");
    await s.until(`document.querySelector('${card(BIG)} .btn-primary')?.textContent === "Update"`, "the Update button");

    await s.run(START_PRESSURE, [WORDS, BIG]);
    await s.click(`${card(BIG)} .btn-primary`);
    const downloading = `!!document.querySelector('${card(BIG)} .progress-bar')`;
    // Typing stops while the update is still downloading: the last words'
    // rows come from the old copy, and the page must not keep showing them.
    await typeWords(4, () => s.run(`return ${downloading};`), "the download to show");
    assert.ok(await s.run(`return ${downloading};`), "the typing ended before the update");
    await s.until(`!(${downloading}) && !!document.querySelector('${card(BIG)} .btn-danger')
      && !document.querySelector('${card(BIG)} .btn-primary')`, "the update to end", 120000);
    const tally = await stopPressure();
    const config = await assertAlive();
    await assertEverythingAnswered(t, tally, "update");

    assert.equal(await s.run(`return document.querySelector(".settings-error")?.textContent ?? "";`), "");
    assert.deepEqual(config.installed_libraries, [BIG, SMALL]);
    assert.equal(config.installed_db[BIG].version, "1.1.0");
    const installedFile = path.join(home.dataDir, `${BIG}.sqlite3`);
    assert.ok(fs.readFileSync(installedFile).equals(fs.readFileSync(path.join(served, `${BIG}.sqlite3`))), "the new copy is installed");
    const size = `${(fs.statSync(installedFile).size / 1048576).toFixed(1)} MB`;
    await s.until(`document.querySelector('${card(BIG)} .card-line')?.textContent.includes(${JSON.stringify(size)})`, "the new size on the card");
    await assertRowsAreFresh();
  });

  test("a deletion while the page searches", async (t) => {
    if (!(await s.run(`return !!document.querySelector(".settings-panel");`))) await s.click(".settings-btn");
    await s.until(`document.querySelector('${card(BIG)} .btn-danger')`, "the Delete button");

    await s.run(START_PRESSURE, [WORDS, BIG]);
    await typeWords(4);
    // Delete is pressed as soon as the last word's rows are shown, while
    // its counts are still being fetched; no word is typed after it. The
    // small library has fewer than a page of rows for it, so the page shows
    // rows of the big one.
    const shown = await s.run(`return document.querySelector(".search-input").value.length;`);
    await s.type(".search-input", "\uE003".repeat(shown) + "10k");
    await s.until(`document.querySelector(".part-row .part-row-desc")?.textContent.includes("10k")`, "the rows for 10k");
    await s.click(`${card(BIG)} .btn-danger`);
    await s.until(`document.querySelectorAll('${card(BIG)}').length === 1 && !!document.querySelector('${card(BIG)} .card-desc')`,
      "the deletion to end");
    const tally = await stopPressure();
    const config = await assertAlive();
    await assertEverythingAnswered(t, tally, "deletion");

    assert.equal(await s.run(`return document.querySelector(".settings-error")?.textContent ?? "";`), "");
    assert.deepEqual(config.installed_libraries, [SMALL]);
    assert.equal(config.installed_db[BIG], undefined);
    assert.ok(!fs.existsSync(path.join(home.dataDir, `${BIG}.sqlite3`)), "the file is gone");
    // The settings show the small library installed and the big one to download.
    const sections = await s.run(`return [...document.querySelectorAll(".settings-section")].filter((e) => e.querySelector(".settings-card"))
      .map((e) => [e.querySelector("h3").textContent, [...e.querySelectorAll(".settings-card")].map((c) => c.dataset.key)]);`);
    assert.deepEqual(sections, [["Installed Libraries", [SMALL]], ["Available Libraries", [BIG]]]);
    assert.equal(await s.run(`return document.querySelector('${card(BIG)} .btn-primary')?.textContent;`), "Download");
    await assertRowsAreFresh();

    // With the words cleared, the category browser counts what is installed
    // now: the small library's parts alone.
    const length = await s.run(`return document.querySelector(".search-input").value.length;`);
    await s.type(".search-input", "\uE003".repeat(length));
    await s.until(`document.querySelector(".cat-browser .cat-head")`, "the category browser");
    const totals = () => s.session.executeAsync(
      `const done = arguments[0];
       const shown = [...document.querySelectorAll(".cat-head .cat-count")].reduce((n, e) => n + Number(e.textContent.replace(/\\D/g, "")), 0);
       window.__quillmar.invoke("get_categories", { library: null, query: null, manufacturer: null, package: null, specFilters: [] })
         .then((rows) => done({ shown, installed: rows.reduce((n, r) => n + r.count, 0) }), (error) => done({ error }));`,
    );
    const counted = await waitFor(async () => {
      const t = await totals();
      return t.shown === t.installed ? t : Promise.reject(new Error(JSON.stringify(t)));
    }, { what: "the category browser to count the installed parts" });
    assert.ok(counted.installed > 0, "the small library has categorised parts");
  });
});
