// The built page (ui/dist) in headless Debian chromium, behind the host's bridge
// script, against the scripted fake back end of ui/test/page. Every test ends
// by checking that no call broke the command table (a missing key or a wrong
// kind). Screenshots go to test-results/page/.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { existsSync } from "node:fs";
import { callsOf, launch, openChecked, until, violations } from "../../../ui/test/page/harness.mjs";
import { HARNESS, makeHome, runHarness } from "../lib/app.mjs";

const SHOTS = join(import.meta.dirname, "..", "..", "..", "test-results", "page");
mkdirSync(SHOTS, { recursive: true });

let browser, close;
/** Every command the page sent during this file, for the replay through the real dispatcher. */
const sent = [];
before(async () => ({ browser, close } = await launch()));
after(async () => close?.());

/** Opens the page; `setup` runs in the page before the page's scripts, with `arg`. */
const open = (opts = {}) => openChecked(browser, opts, sent);
const nothingInstalled = () => { window.__fake.config.installed_libraries = []; };
const texts = (page, sel) => page.locator(sel).allInnerTexts();
const SEARCH_CALLS = new Set([
  "search_parts", "get_categories", "get_manufacturers", "get_packages", "get_category_facets", "get_spec_value_facets",
]);
/** The last call of `cmd`; a search call carries its search's generation (checked here), left out of the answer. */
const lastCall = async (page, cmd) => {
  const call = (await callsOf(page, cmd)).at(-1);
  if (!call || !SEARCH_CALLS.has(cmd)) return call;
  const { generation, ...rest } = call;
  assert.equal(typeof generation, "number", `${cmd} carries its search's generation`);
  return rest;
};
const NULLS = { manufacturer: null, category: null, subcategory: null, package: null };

/** Types a query and waits for its first page to show. */
async function search(page, q) {
  await page.fill(".search-input", q);
  await until(page, (q) => window.__fake.of("search_parts").some((a) => a.query === q.trim()), q);
  await page.waitForSelector(".part-row, .empty-state");
  await until(page, () => !document.querySelector(".search-spinner"));
}

describe("setup view and first install", () => {
  test("cards: qm-catalog first with its badge; install shows a rising percent, then main with focus", async () => {
    const { page, done } = await open({ setup: nothingInstalled });
    await page.waitForSelector(".setup-card");
    assert.equal(await page.locator(".kicad-detected").innerText(), "✓ KiCad 9.0.1 detected");
    assert.deepEqual(await page.locator(".library-card").evaluateAll((els) => els.map((e) => e.dataset.key)),
      ["qm-catalog", "qm-basic", "qm-extra"]);
    assert.deepEqual(await texts(page, ".lib-badge"), ["Recommended"]);
    assert.equal(await page.locator('.library-card[data-key="qm-catalog"] .lib-badge').count(), 1);
    assert.deepEqual(await texts(page, ".lib-size"), ["813 MB", "3 MB", "12 MB"]);
    assert.deepEqual(await texts(page, ".lib-count"), ["123,456 parts", "1,890 parts"], "no count line without a count");
    await page.screenshot({ path: join(SHOTS, "setup.png") });

    await page.evaluate(() => window.__fake.hold("download_library"));
    await page.click('.library-card[data-key="qm-catalog"] button');
    await until(page, () => window.__fake.heldCount("download_library") === 1);
    assert.deepEqual(await page.locator(".library-card button").evaluateAll((b) => b.map((x) => x.disabled)), [true, true]);
    const emit = (downloaded, total) =>
      page.evaluate(([d, t]) => window.__fake.emit("download-progress", { key: "qm-catalog", phase: "downloading", downloaded: d, total: t }), [downloaded, total]);
    await emit(25, 100);
    await until(page, () => document.querySelector(".lib-percent")?.textContent === "25%");
    await emit(999, 0); // no total: the percent stays
    await emit(3, 4);
    await until(page, () => document.querySelector(".lib-percent")?.textContent === "75%");
    await page.screenshot({ path: join(SHOTS, "setup-installing.png") });
    await page.evaluate(() => window.__fake.releaseAll("download_library"));
    await page.waitForSelector(".app-layout");
    await until(page, () => document.activeElement?.classList.contains("search-input"));
    const saved = await callsOf(page, "save_app_config");
    assert.equal(saved.length, 1);
    assert.equal(saved[0].config.kicad_path, "/usr/bin/kicad");
    assert.equal(saved[0].config.kicad_version, "9.0.1");
    assert.deepEqual(saved[0].config.installed_libraries, ["qm-catalog"]);
    await done();
  });

  test("without KiCad the line says so and the install saves nothing", async () => {
    const { page, done } = await open({ setup: () => { window.__fake.config.installed_libraries = []; window.__fake.kicad = null; } });
    await page.waitForSelector(".kicad-missing");
    assert.equal(await page.locator(".kicad-missing").innerText(),
      "KiCad not detected — install KiCad first, or configure the path in settings");
    await page.click('.library-card[data-key="qm-basic"] button');
    await page.waitForSelector(".app-layout");
    assert.deepEqual(await callsOf(page, "save_app_config"), []);
    await done();
  });

  test("a failing install keeps setup with its text and frees the buttons", async () => {
    const { page, done } = await open({ setup: () => { window.__fake.config.installed_libraries = []; window.__fake.fail("download_library", "download failed: HTTP 503"); } });
    await page.click('.library-card[data-key="qm-catalog"] button');
    await page.waitForSelector(".setup-card .error");
    assert.equal(await page.locator(".setup-card .error").innerText(), "download failed: HTTP 503");
    assert.equal(await page.locator('.library-card[data-key="qm-catalog"] button').isDisabled(), false);
    await done();
  });

  test("offline with nothing installed: setup with the catalog's text and no cards", async () => {
    const { page, done } = await open({ setup: () => { window.__fake.config.installed_libraries = []; window.__fake.fail("get_available_libraries", "catalog request failed: connection refused"); } });
    await page.waitForSelector(".setup-card .error");
    assert.equal(await page.locator(".setup-card .error").innerText(), "catalog request failed: connection refused");
    assert.equal(await page.locator(".library-card").count(), 0);
    await done();
  });

  test("offline with libraries installed: main view, searchable, with the catalog's text", async () => {
    const { page, done } = await open({ setup: () => window.__fake.fail("get_available_libraries", "catalog request failed: connection refused") });
    await page.waitForSelector(".cat-browser");
    assert.equal(await page.locator(".notice").innerText(), "catalog request failed: connection refused");
    await search(page, "100nF");
    assert.equal(await page.locator(".result-count").innerText(), "100+ results");
    await done();
  });
});

describe("search", () => {
  test("one call per typing pause; 'a' makes no call; ' ab ' is sent as 'ab'", async () => {
    const { page, done } = await open({ clock: true });
    await page.waitForSelector(".search-input");
    // Let start-up's timers run, then hold the clock still.
    await page.clock.pauseAt(new Date(Date.now() + 60_000));
    const searches = async () => (await callsOf(page, "search_parts")).map((a) => a.query);
    await page.locator(".search-input").pressSequentially("100nF");
    await page.clock.runFor(199);
    assert.deepEqual(await searches(), []);
    await page.clock.runFor(1);
    assert.deepEqual(await searches(), ["100nF"]);
    const a = await lastCall(page, "search_parts");
    assert.deepEqual(a, { query: "100nF", library: null, minStock: 0, limit: 100, offset: 0, sort: "stock_desc", ...NULLS, specFilters: [] });

    await page.fill(".search-input", "a");
    await page.clock.runFor(300);
    assert.deepEqual(await searches(), ["100nF"]);
    await page.waitForSelector(".cat-browser");

    await page.fill(".search-input", " ab ");
    await page.clock.runFor(200);
    assert.deepEqual(await searches(), ["100nF", "ab"]);
    await page.waitForSelector(".empty-state");
    assert.equal(await page.locator(".empty-state").innerText(), 'No results for " ab "');

    await page.fill(".search-input", " a ");
    await page.clock.runFor(200);
    assert.deepEqual(await searches(), ["100nF", "ab"]);
    assert.equal(await page.locator(".empty-state").innerText(), 'No results for " a "');
    await done();
  });

  test("'100+ results', scrolling loads the short last page: 'N results' and no repeats", async () => {
    const { page, done } = await open();
    await search(page, "100nF");
    assert.equal(await page.locator(".result-count").innerText(), "100+ results");
    assert.equal(await page.locator(".part-row").count(), 100);
    await page.locator(".results-list").evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await until(page, () => document.querySelector(".result-count")?.textContent === "150 results");
    assert.equal(await page.locator(".scroll-sentinel").count(), 0);
    const offsets = (await callsOf(page, "search_parts")).map((a) => a.offset);
    assert.deepEqual(offsets, [0, 100]);
    const pns = await texts(page, ".part-lcsc");
    assert.equal(new Set(pns).size, pns.length, "rows repeated across libraries are shown once");
    await search(page, "X7R");
    assert.equal(await page.locator(".results-list").evaluate((el) => el.scrollTop), 0, "a new search starts at the top");
    await done();
  });

  test("repeated rows on the first page render without an error", async () => {
    const { page, done } = await open();
    await search(page, "DUPTEST");
    assert.equal(await page.locator(".part-row").count(), 6);
    assert.equal(await page.locator(".result-count").innerText(), "6 results");
    await page.locator(".part-row").nth(3).click();
    assert.equal(await page.locator(".part-row.selected").count(), 2, "the same part is marked in both places");
    await done();
  });

  test("a stale first page arriving after a newer one is dropped", async () => {
    const { page, done } = await open();
    await page.waitForSelector(".search-input");
    await page.evaluate(() => window.__fake.hold("search_parts"));
    await page.fill(".search-input", "zzzz");
    await until(page, () => window.__fake.heldCount("search_parts") === 1);
    await page.fill(".search-input", "100nF");
    await until(page, () => window.__fake.heldCount("search_parts") === 2);
    await page.evaluate(() => { window.__fake.unhold("search_parts"); window.__fake.release("search_parts", 1); });
    await until(page, () => document.querySelector(".result-count")?.textContent === "100+ results");
    await page.evaluate(() => window.__fake.release("search_parts", 0));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await page.locator(".result-count").innerText(), "100+ results");
    assert.equal(await page.locator(".search-input").inputValue(), "100nF");
    await done();
  });

  test("a further page for an older search is dropped; the new search still scrolls", async () => {
    const { page, done } = await open();
    await search(page, "100nF");
    await page.evaluate(() => window.__fake.hold("search_parts"));
    await page.locator(".results-list").evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await until(page, () => window.__fake.heldCount("search_parts") === 1);
    await page.locator('[data-group="package"] .facet-item', { hasText: "0402" }).click();
    await until(page, () => window.__fake.heldCount("search_parts") === 2);
    await page.evaluate(() => { window.__fake.unhold("search_parts"); window.__fake.release("search_parts", 1); });
    // 38 parts of the first library and 2 repeated in the second
    await until(page, () => document.querySelector(".result-count")?.textContent === "40 results");
    await page.evaluate(() => window.__fake.release("search_parts", 0));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await page.locator(".result-count").innerText(), "40 results");
    assert.deepEqual(await page.locator(".part-row-meta .part-package").evaluateAll((e) => [...new Set(e.map((x) => x.textContent))]), ["0402"]);
    // Clearing the package gives a full page again, and scrolling goes on.
    await page.locator(".filter-chip", { hasText: "0402 ×" }).click();
    await until(page, () => document.querySelector(".result-count")?.textContent === "100+ results");
    await page.locator(".results-list").evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await until(page, () => document.querySelector(".result-count")?.textContent === "150 results");
    await done();
  });

  test("sort change searches again with the key; labels in order", async () => {
    const { page, done } = await open();
    await search(page, "100nF");
    assert.deepEqual(await page.locator(".sort option").allInnerTexts(),
      ["Stock ↓", "Stock ↑", "Price ↑", "Price ↓", "Part # (LCSC)", "MPN A–Z"]);
    await page.selectOption(".sort select", "price_asc");
    await until(page, () => window.__fake.of("search_parts").at(-1).sort === "price_asc");
    await until(page, () => document.querySelector(".part-price")?.textContent === "$0.0001");
    await done();
  });
});

describe("filters and facets", () => {
  test("the three counts' arguments each leave out their own dimension", async () => {
    const { page, done } = await open();
    await search(page, "100nF");
    const counts = async () => ({
      get_categories: await lastCall(page, "get_categories"),
      get_manufacturers: await lastCall(page, "get_manufacturers"),
      get_packages: await lastCall(page, "get_packages"),
    });
    assert.deepEqual(await counts(), {
      get_categories: { library: null, query: "100nF", manufacturer: null, package: null, specFilters: [] },
      get_manufacturers: { library: null, query: "100nF", category: null, subcategory: null, package: null, specFilters: [] },
      get_packages: { library: null, query: "100nF", manufacturer: null, category: null, subcategory: null, specFilters: [] },
    });
    await page.locator('[data-group="package"] .facet-item', { hasText: "0402" }).click();
    await page.locator('[data-group="manufacturer"] .facet-item').first().click();
    await page.locator('[data-group="category"] .facet-item').first().click();
    await until(page, () => window.__fake.of("get_category_facets").length > 0);
    await until(page, () => document.querySelectorAll(".filter-chip").length === 3);
    const m = (await lastCall(page, "search_parts")).manufacturer;
    const cat = "Capacitors", sub = "Multilayer Ceramic Capacitors MLCC - SMD/SMT";
    assert.deepEqual(await counts(), {
      get_categories: { library: null, query: "100nF", manufacturer: m, package: "0402", specFilters: [] },
      get_manufacturers: { library: null, query: "100nF", category: cat, subcategory: sub, package: "0402", specFilters: [] },
      get_packages: { library: null, query: "100nF", manufacturer: m, category: cat, subcategory: sub, specFilters: [] },
    });
    assert.deepEqual(await lastCall(page, "get_category_facets"), { library: null, category: cat, subcategory: sub });
    assert.deepEqual(await lastCall(page, "get_spec_value_facets"), {
      library: null, key: "Capacitance", query: "100nF", manufacturer: m, category: cat, subcategory: sub, package: "0402", specFilters: [],
    });
    await page.screenshot({ path: join(SHOTS, "main-filters.png") });
    await done();
  });

  test("a range of 'abc' gives null; a number makes a chip; chips and 'Clear all'", async () => {
    const { page, done } = await open();
    await search(page, "100nF");
    await page.locator('[data-group="category"] .facet-item').first().click();
    await page.waitForSelector('[data-key="Voltage"] .range-input');
    const setRange = (i, v) => page.locator('[data-key="Voltage"] .range-input').nth(i).evaluate((el, v) => {
      el.value = v;
      el.dispatchEvent(new Event("change", { bubbles: true }));
    }, v);
    const n = (await callsOf(page, "search_parts")).length;
    await setRange(0, "abc");
    await until(page, (n) => window.__fake.of("search_parts").length > n, n);
    assert.deepEqual((await lastCall(page, "search_parts")).specFilters, []);
    await setRange(0, "20");
    await until(page, () => window.__fake.of("search_parts").at(-1).specFilters.length === 1);
    assert.deepEqual((await lastCall(page, "search_parts")).specFilters, [{ key: "Voltage", values: [], min: 20, max: null }]);
    await until(page, () => [...document.querySelectorAll(".filter-chip")].some((c) => c.textContent === "Voltage: 20– ×"));

    await page.locator('[data-key="Capacitance"] .facet-item').first().click();
    await until(page, () => [...document.querySelectorAll(".filter-chip")].some((c) => c.textContent === "Capacitance: 1 ×"));
    assert.deepEqual(await texts(page, ".active-filters button"),
      ["Multilayer Ceramic Capacitors MLCC - SMD/SMT ×", "Voltage: 20– ×", "Capacitance: 1 ×", "Clear all"]);
    await page.locator(".filter-chip", { hasText: "Voltage" }).click();
    await until(page, () => document.querySelectorAll(".filter-chip").length === 2);
    assert.deepEqual((await lastCall(page, "search_parts")).specFilters, [{ key: "Capacitance", values: ["100nF"], min: null, max: null }]);

    await page.click(".clear-filters");
    await until(page, () => !document.querySelector(".active-filters"));
    assert.deepEqual(await lastCall(page, "search_parts"),
      { query: "100nF", library: null, minStock: 0, limit: 100, offset: 0, sort: "stock_desc", ...NULLS, specFilters: [] });
    await done();
  });

  test("typing clears every filter", async () => {
    const { page, done } = await open();
    await search(page, "100nF");
    await page.locator('[data-group="package"] .facet-item').first().click();
    await page.locator('[data-group="category"] .facet-item').first().click();
    await until(page, () => document.querySelectorAll(".filter-chip").length === 2);
    await search(page, "X7R");
    assert.deepEqual(await lastCall(page, "search_parts"),
      { query: "X7R", library: null, minStock: 0, limit: 100, offset: 0, sort: "stock_desc", ...NULLS, specFilters: [] });
    await until(page, () => !document.querySelector(".active-filters"));
    await done();
  });
});

describe("category browser", () => {
  test("groups by total with 'Other'; 'All <c>' browses the category; back returns to the tree", async () => {
    const { page, done } = await open();
    await page.waitForSelector(".cat-browser");
    assert.equal(await page.locator(".browse-title").innerText(), "Browse by category");
    assert.deepEqual(await texts(page, ".cat-head .cat-name"), ["Capacitors", "Resistors", "Diodes", "Other"]);
    assert.deepEqual(await texts(page, ".cat-head .chev"), ["▸", "▸", "▸", "▸"]);
    const head = page.locator(".cat-head", { hasText: "Capacitors" });
    await head.click();
    assert.equal(await head.getAttribute("aria-expanded"), "true");
    assert.equal(await head.locator(".chev").innerText(), "▾");
    assert.deepEqual(await texts(page, ".cat-sub .cat-name"), ["All Capacitors", "Multilayer Ceramic Capacitors MLCC - SMD/SMT"]);
    const subCounts = await texts(page, ".cat-sub .cat-count");
    assert.equal(subCounts.length, 2, "the subcategory of both libraries shows once");
    assert.equal(subCounts[0], subCounts[1]);
    await page.screenshot({ path: join(SHOTS, "main-browser.png") });

    await page.locator(".cat-all").click();
    await page.waitForSelector(".crumb");
    assert.equal(await page.locator(".crumb").innerText(), "Capacitors › All");
    assert.deepEqual(await lastCall(page, "search_parts"), { query: "", library: null, minStock: 0, limit: 100, offset: 0,
      sort: "stock_desc", ...NULLS, category: "Capacitors", specFilters: [] });
    assert.deepEqual(await texts(page, ".active-filters button"), ["Clear all"], "a category alone has no chip");
    const n = (await callsOf(page, "search_parts")).length;
    await page.click(".back-btn");
    await page.waitForSelector(".cat-browser");
    assert.equal((await callsOf(page, "search_parts")).length, n, "going back calls nothing");

    await page.locator(".cat-head", { hasText: "Other" }).click();
    await page.locator(".cat-all").click();
    await until(page, () => window.__fake.of("search_parts").at(-1)?.category === "Other");
    await page.waitForSelector(".empty-state");
    assert.equal(await page.locator(".empty-state").innerText(), "No results", "no query text while browsing");
    await done();
  });

  test("a subcategory row browses with its own category; the crumb names both", async () => {
    const { page, done } = await open();
    await page.locator(".cat-head", { hasText: "Resistors" }).click();
    await page.locator(".cat-sub", { hasText: "Chip Resistor" }).click();
    await page.waitForSelector(".crumb");
    assert.equal(await page.locator(".crumb").innerText(), "Resistors › Chip Resistor - Surface Mount");
    assert.equal(await page.locator(".result-count").innerText(), "20 results");
    await done();
  });

  test("with no tree the column says how many libraries a search covers", async () => {
    const { page, done } = await open({ setup: () => window.__fake.fail("get_categories", "no such table: categories") });
    await page.waitForSelector(".empty-state");
    assert.deepEqual(await texts(page, ".empty-state p"),
      ["Type to search across 2 libraries", "Search by part number, description, or manufacturer"]);
    assert.equal(await page.locator(".filters-empty").innerText(), "Pick a category or search to filter");
    await done();
  });
});

describe("error hooks and layout", () => {
  test("an uncaught error and an unhandled rejection reach frontend_log", async () => {
    const { page, context, errors } = await open();
    await page.waitForSelector(".app-layout");
    await page.route("http://quillmar.test/boom.js", (r) =>
      r.fulfill({ contentType: "text/javascript", body: "setTimeout(() => {\n  throw new Error('kaboom');\n});\n" }));
    await page.addScriptTag({ url: "/boom.js" });
    await page.evaluate(() => { Promise.reject("plain reason"); });
    await until(page, () => window.__fake.of("frontend_log").length >= 2);
    const logs = await callsOf(page, "frontend_log");
    const uncaught = logs.find((l) => l.message.startsWith("uncaught error: "));
    assert.equal(uncaught.level, "error");
    assert.match(uncaught.message, /^uncaught error: Uncaught Error: kaboom \(http:\/\/quillmar\.test\/boom\.js:2:9\)\nError: kaboom\n {4}at /);
    assert.deepEqual(logs.find((l) => l.message.startsWith("unhandled")), { level: "error", message: "unhandled promise rejection: plain reason" });
    assert.deepEqual(await violations(page), []);
    assert.equal(errors.length, 2, "both still reach the console");
    sent.push(...(await page.evaluate(() => window.__fake.calls.filter((c) => c.kind === "invoke"))));
    await context.close();
  });

  test("at 800 px: filters 250 px, no document scroll, long texts end in an ellipsis", async () => {
    const { page, done } = await open({ width: 800, height: 600 });
    await search(page, "Nameless");
    const m = await page.evaluate(() => {
      const se = document.scrollingElement;
      const desc = [...document.querySelectorAll(".part-row-desc")].find((e) => e.textContent.startsWith("A very long"));
      const cs = desc && getComputedStyle(desc);
      const results = document.querySelector(".results-panel").getBoundingClientRect().width;
      const detail = document.querySelector(".detail-panel").getBoundingClientRect().width;
      return {
        filters: document.querySelector(".filters-panel").getBoundingClientRect().width,
        scrolls: se.scrollHeight > se.clientHeight || se.scrollWidth > se.clientWidth,
        halves: Math.abs(results - detail) <= 1,
        ellipsis: cs?.textOverflow, nowrap: cs?.whiteSpace, clipped: desc && desc.scrollWidth > desc.clientWidth,
      };
    });
    assert.deepEqual(m, { filters: 250, scrolls: false, halves: true, ellipsis: "ellipsis", nowrap: "nowrap", clipped: true });
    await page.screenshot({ path: join(SHOTS, "main-800.png") });
    await done();
  });
});

describe("sign-in control", () => {
  const button = (page) => page.evaluate(() => {
    const b = document.querySelector(".auth-btn");
    const img = b?.querySelector("img");
    return b && { text: b.textContent.trim(), title: b.title, disabled: b.disabled, signedIn: b.classList.contains("signed-in"),
      img: img ? { src: img.getAttribute("src"), alt: img.getAttribute("alt") } : null };
  });
  const consoleOf = (page) => {
    const lines = [];
    page.on("console", (m) => lines.push(m.text()));
    return lines;
  };

  test("signed out, busy while a sign-in is outstanding (two quick clicks start one), then the user", async () => {
    const { page, done } = await open();
    await page.waitForSelector(".auth-btn");
    assert.deepEqual(await button(page), { text: "Sign in", title: "Sign in with Google", disabled: false, signedIn: false, img: null });
    await page.evaluate(() => window.__fake.hold("auth_sign_in"));
    await page.evaluate(() => { const b = document.querySelector(".auth-btn"); b.click(); b.click(); });
    await until(page, () => window.__fake.heldCount("auth_sign_in") === 1);
    assert.deepEqual(await button(page), { text: "Signing in…", title: "Sign in with Google", disabled: true, signedIn: false, img: null });
    assert.equal((await callsOf(page, "auth_sign_in")).length, 1, "one sign-in only");
    await page.evaluate(() => window.__fake.releaseAll("auth_sign_in"));
    await until(page, () => document.querySelector(".auth-btn.signed-in"));
    assert.deepEqual(await button(page), { text: "Ada", title: "Signed in as ada@example.com — click to sign out",
      disabled: false, signedIn: true, img: null });
    await page.screenshot({ path: join(SHOTS, "signed-in.png") });
    await page.click(".auth-btn");
    await until(page, () => !document.querySelector(".auth-btn.signed-in"));
    assert.equal((await callsOf(page, "auth_sign_out")).length, 1);
    assert.equal((await button(page)).text, "Sign in");
    await done();
  });

  test("the restored user: the e-mail when the name is empty, the picture only when there is one", async () => {
    const pic = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
    for (const [user, want] of [
      [{ id: "u2", email: "bob@example.com", name: "", image: "" }, { text: "bob@example.com", img: null }],
      [{ id: "u3", email: "cy@example.com", name: "Cy", image: pic }, { text: "Cy", img: { src: pic, alt: "" } }],
    ]) {
      const { page, done } = await open({ setup: (u) => { window.__fake.sessionUser = u; }, arg: user });
      await page.waitForSelector(".auth-btn.signed-in");
      const got = await button(page);
      assert.deepEqual({ text: got.text, img: got.img }, want);
      assert.equal(got.title, `Signed in as ${user.email} — click to sign out`);
      await done();
    }
  });

  test("failures go to the console only: a failed sign-in stays signed out, a failed sign-out keeps the user", async () => {
    const { page, done } = await open({ setup: () => {
      window.__fake.fail("auth_sign_in", "sign-in timed out");
    } });
    const lines = consoleOf(page);
    await page.waitForSelector(".auth-btn");
    await page.click(".auth-btn");
    await until(page, () => window.__fake.of("auth_sign_in").length === 1 && !document.querySelector(".auth-btn").disabled);
    assert.equal((await button(page)).text, "Sign in");
    assert.ok(lines.some((l) => l.startsWith("sign-in failed") && l.includes("sign-in timed out")), lines.join("\n"));

    await page.evaluate(() => { window.__fake.succeed("auth_sign_in"); window.__fake.fail("auth_sign_out", "poisoned"); });
    await page.click(".auth-btn");
    await page.waitForSelector(".auth-btn.signed-in");
    await page.click(".auth-btn");
    await until(page, () => window.__fake.of("auth_sign_out").length === 1 && !document.querySelector(".auth-btn").disabled);
    assert.deepEqual((await button(page)).text, "Ada", "still shown as signed in");
    assert.ok(lines.some((l) => l.startsWith("sign-out failed")), lines.join("\n"));
    await done();
  });
});

describe("contract with the real dispatcher", () => {
  // Commands that only read or write the scratch home; the rest reach the
  // network, the credential store or the downloads, which other tests cover.
  const LOCAL = new Set(["get_app_config", "save_app_config", "add_recent_project", "frontend_log", "search_parts",
    "get_categories", "get_manufacturers", "get_packages", "get_category_facets", "get_spec_value_facets",
    "detect_kicad", "validate_kicad_project", "get_library_status"]);

  test("every call the page made is read by the real dispatcher without an argument error", {
    skip: existsSync(HARNESS) ? false : `no ${HARNESS}: build the C++ side first`,
  }, async () => {
    const seen = new Set();
    const replay = [];
    for (const c of sent) {
      const line = JSON.stringify({ cmd: c.cmd, args: c.args });
      if (LOCAL.has(c.cmd) && !seen.has(line)) seen.add(line) && replay.push({ cmd: c.cmd, args: c.args });
    }
    const cmds = new Set(replay.map((r) => r.cmd));
    for (const cmd of ["get_app_config", "save_app_config", "detect_kicad", "frontend_log", "search_parts", "get_categories",
      "get_manufacturers", "get_packages", "get_category_facets", "get_spec_value_facets"]) {
      assert.ok(cmds.has(cmd), `the suite sent ${cmd}`);
    }
    const home = makeHome();
    try {
      const { replies } = await runHarness(home, replay);
      assert.equal(replies.length, replay.length);
      const refused = replies
        .map((r, i) => ({ cmd: replay[i].cmd, args: replay[i].args, error: r.ok ? null : r.error }))
        .filter((r) => r.error !== null && /invalid args|missing required key|not found/.test(r.error));
      assert.deepEqual(refused, []);
    } finally {
      home.remove();
    }
  });
});
