// The first-run journey on the real window: WebKitWebDriver drives the test
// build (its "--automation" switch) against the local parts API simulator.
// Fresh home → setup view → install a library with a rising percent → main
// view with the focus in the search field → "100nF" → results → scroll →
// more results → pick a category in the category browser → the counts change. Screenshots of the
// setup view and of the main view go to test-results/journey/.
//
// It needs a loopback test build, the simulator, the library generator and
// WebKitWebDriver (see lib/window.mjs); without one it skips and says which.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { makeHome, waitFor } from "../lib/app.mjs";
import { generateLibrary } from "../lib/sim.mjs";
import { openWindow, startBuildSim, windowSkipReason } from "../lib/window.mjs";

const SHOTS = path.resolve(import.meta.dirname, "..", "..", "..", "test-results", "journey");
const skip = windowSkipReason();

let home, sim, s;

before(async () => {
  if (skip) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  home = makeHome();
  const libs = path.join(home.root, "served");
  fs.mkdirSync(libs);
  await generateLibrary(path.join(libs, "qm-basic.sqlite3"), { parts: 400, seed: 3 });
  await generateLibrary(path.join(libs, "qm-catalog.sqlite3"), { parts: 20000, seed: 7 });
  // Downloads slow enough to see the percent rise.
  sim = await startBuildSim(libs, ["--chunk-bytes", "65536", "--chunk-delay-ms", "25"]);
  s = await openWindow(home);
});

after(async () => {
  await s?.close();
  await sim?.stop();
  home?.remove();
});

const until = (expr, what, timeoutMs) => s.until(expr, what, timeoutMs);

test("first run: install, search, scroll, filter", { skip: skip ?? false }, async () => {
  // Setup view: the recommended library first.
  await until(`document.querySelector(".setup-card .library-card")`, "the setup view");
  const cards = await s.run(`return [...document.querySelectorAll(".library-card")].map((c) => c.dataset.key);`);
  assert.deepEqual(cards, ["qm-catalog", "qm-basic"]);
  assert.equal(await s.run(`return document.querySelector(".library-card .lib-badge")?.textContent;`), "Recommended");
  await s.screenshot(path.join(SHOTS, "setup.png"));

  // Install with a rising percent.
  await s.click('.library-card[data-key="qm-catalog"] button');
  const seen = [];
  const end = await waitFor(async () => {
    const state = await s.run(`return { pct: document.querySelector(".lib-percent")?.textContent ?? null,
      main: !!document.querySelector(".app-layout"), error: document.querySelector(".setup-card .error")?.textContent ?? null };`);
    if (state.pct && seen.at(-1) !== state.pct) seen.push(state.pct);
    return state.main || state.error ? state : null;
  }, { what: "the main view after the install", timeoutMs: 120000, intervalMs: 20 });
  assert.equal(end.error, null, "the install failed");
  const numbers = seen.map((p) => Number(p.replace("%", "")));
  assert.ok(numbers.length >= 2, `the percent was seen rising, saw ${seen.join(", ")}`);
  assert.deepEqual([...numbers].sort((a, b) => a - b), numbers, "the percent never goes back");
  assert.ok(numbers.at(-1) > numbers[0]);

  // Focus in the search field.
  await until(`document.activeElement?.classList.contains("search-input")`, "the focus in the search field");

  // Search, results, the next page.
  await s.type(".search-input", "100nF");
  await until(`document.querySelectorAll(".part-row").length > 0`, "results for 100nF");
  const count = await until(`!document.querySelector(".search-spinner") && document.querySelector(".result-count")?.textContent`, "the count");
  assert.equal(count, "100+ results");
  await s.screenshot(path.join(SHOTS, "main-results.png"));
  assert.deepEqual(await s.run(`const se = document.scrollingElement;
    return { filters: document.querySelector(".filters-panel").getBoundingClientRect().width,
             scrolls: se.scrollHeight > se.clientHeight || se.scrollWidth > se.clientWidth };`), { filters: 250, scrolls: false });
  await s.run(`const l = document.querySelector(".results-list"); l.scrollTo(0, l.scrollHeight);`);
  await until(`document.querySelectorAll(".part-row").length > 100`, "a second page of results");

  // A category from the category browser: the counts change.
  const counts = `[...document.querySelectorAll('[data-group="manufacturer"] .facet-item, [data-group="package"] .facet-item')].map((e) => e.textContent).join("|")`;
  const before = await s.run(`return ${counts};`);
  await s.type(".search-input", "\uE003".repeat("100nF".length));
  await until(`document.querySelector(".cat-browser .cat-head")`, "the category browser");
  await s.click(".cat-head");
  await until(`document.querySelectorAll(".cat-sub").length > 1`, "the subcategories");
  await s.screenshot(path.join(SHOTS, "main-browser.png"));
  await s.click(".cat-sub:not(.cat-all)");
  await until(`document.querySelector(".crumb")`, "the category's results");
  await waitFor(async () => (await s.run(`return ${counts};`)) !== before, { what: "the counts to change" });
  await until(`!document.querySelector(".search-spinner") && document.querySelector('[data-group="manufacturer"]')`, "the search to end");
  await s.screenshot(path.join(SHOTS, "main-filters.png"));

  // The installed library is recorded.
  const config = JSON.parse(fs.readFileSync(path.join(home.dataDir, "config.json"), "utf8"));
  assert.deepEqual(config.installed_libraries, ["qm-catalog"]);
});
