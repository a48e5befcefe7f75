// The part detail panel and its import section in the built page (ui/dist),
// in headless Debian chromium against the scripted fake back end of ui/test/page.
// The qm-part-preview element's script is not loaded here: the frames hold the
// element with its text, which is what the page hands it. Screenshots go to
// test-results/page/.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { callsOf, launch, openChecked, until } from "../../../ui/test/page/harness.mjs";

const SHOTS = join(import.meta.dirname, "..", "..", "..", "test-results", "page");
mkdirSync(SHOTS, { recursive: true });

let browser, close;
before(async () => ({ browser, close } = await launch()));
after(async () => close?.());

const NDJSON = ['["PART","NE555DR.1"]', '["RECT","r1",-20,-30,20,30]', '["PIN","p1",0,0,-30,-10,10,0]',
  '["ATTR","a2","p1","NAME","TRIG"]', '["ATTR","a3","p1","NUMBER","2"]'].join("\n");
const QMFP = JSON.stringify({ name: "DEMO", pads: [{ number: "1", type: "smd", shape: "rect", at: { x: 0, y: 0 }, size: { w: 1, h: 1 }, layers: ["copper.front"] }], shapes: [], texts: [] });
const CAD = { symbol_ndjson: NDJSON, footprint_qmfp: QMFP };

/**
 * Opens the page with extra parts in the first library, each found by the
 * word DETAILTEST: `parts` is a list of [lcsc, record members, detail members
 * or a text the detail fetch fails with]; `fake` members are set on the fake,
 * its `config` members on the fake's configuration. With `primers`, every
 * element the page's preview preparation shows is recorded from the start in
 * window.__primers ({ kind, head, host }), though it lives in a closed shadow
 * root; with `giveWay` as well, the page shows an element of its own (with no
 * text) as soon as the first primer is shown, as a Footprint tab opened then would.
 */
function open(parts, fake = {}, { primers = false, giveWay = false } = {}) {
  return openChecked(browser, {
    arg: { parts, fake, primers, giveWay },
    setup: ({ parts, fake, primers, giveWay }) => {
      const f = window.__fake;
      for (const [lcsc, over, detail] of parts) {
        f.addPart("qm-catalog", lcsc, { description: `DETAILTEST ${lcsc}`, ...over });
        if (detail !== undefined) f.details[lcsc] = detail;
      }
      const { config, ...rest } = fake;
      Object.assign(f, rest);
      Object.assign(f.config, config);
      if (!primers) return;
      window.__primers = [];
      const roots = new WeakMap();
      const attach = Element.prototype.attachShadow;
      Element.prototype.attachShadow = function (init) {
        const root = attach.call(this, init);
        roots.set(this, root);
        return root;
      };
      new MutationObserver((records) => {
        for (const host of records.flatMap((r) => [...r.addedNodes])) {
          const el = roots.get(host)?.querySelector("qm-part-preview");
          if (!el) continue;
          window.__primers.push({ kind: el.getAttribute("kind"), head: el.textContent.split("\n")[0], host });
          if (giveWay && !document.querySelector("body > qm-part-preview")) {
            const own = document.createElement("qm-part-preview");
            own.setAttribute("kind", "fp");
            document.body.append(own);
          }
        }
      }).observe(document, { childList: true, subtree: true });
    },
  });
}

async function searchTestParts(page) {
  await page.fill(".search-input", "DETAILTEST");
  await page.waitForSelector(".part-row");
}

/** Clicks the row of `sourcePn`; with `wait`, until its detail has arrived (or failed). */
async function select(page, sourcePn, { wait = true } = {}) {
  await page.locator(".part-row", { has: page.locator(".part-lcsc", { hasText: new RegExp(`^${sourcePn}$`) }) }).click();
  if (wait) await page.waitForSelector('.detail[aria-busy="false"]');
}

const tab = (page, name) => page.locator(".tab-btn", { hasText: new RegExp(`^${name}$`) });
const field = (page, name) => page.locator(`.field[data-field="${name}"] dd`);
const frame = (page) => page.locator(".preview-container");

describe("selection and fields", () => {
  test("two quick selections show the second part even when the first answer arrives last", async () => {
    const { page, done } = await open([
      [7001, { mfr: "FIRST-1", source_pn: "C7001" }, { price: [{ qty: 1, price: 0.1 }] }],
      [7002, { mfr: "SECOND-2", source_pn: "C7002" }, { price: [{ qty: 5, price: 0.2 }] }],
    ]);
    await page.waitForSelector(".detail-empty");
    assert.equal(await page.locator(".detail-empty").innerText(), "Select a part to see details");
    await searchTestParts(page);
    await page.evaluate(() => window.__fake.hold("get_part_detail"));
    await select(page, "C7001", { wait: false });
    await select(page, "C7002", { wait: false });
    await until(page, () => window.__fake.heldCount("get_part_detail") === 2);
    await page.evaluate(() => window.__fake.release("get_part_detail", 1));
    await page.waitForSelector('.detail[aria-busy="false"]');
    await page.evaluate(() => window.__fake.release("get_part_detail", 0));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await page.locator(".detail-title").innerText(), "SECOND-2");
    assert.deepEqual(await field(page, "price").locator(".price-tier").allInnerTexts(), ["5+: $0.2000"]);
    assert.equal(await page.locator(".part-row.selected .part-lcsc").innerText(), "C7002");
    assert.deepEqual((await callsOf(page, "get_part_detail")).map((a) => a.lcsc), [7001, 7002]);
    await done();
  });

  test("the fields, price rules and attributes; an empty MPN shows the part number; the badge", async () => {
    const { page, done } = await open([
      [7010, { mfr: "CL05B104KB5NNNC", manufacturer: "Samsung", source_pn: "C7010", stock: 1234567, package: "0402",
        category: "Capacitors", subcategory: "MLCC", basic: true },
      { price: [{ qty: 10, price: 0.0123 }, { qty: 100, price: 0.01 }], attributes: { Voltage: "16V", Tolerance: "±10%" } }],
      [7011, { mfr: "", source_pn: "C7011", unit_price: 0.5, basic: false, preferred: true }, {}],
      [7012, { mfr: "MFR-7012", source_pn: "C7012", unit_price: 0, basic: false, preferred: false }, {}],
    ]);
    await searchTestParts(page);
    await select(page, "C7010");
    assert.equal(await page.locator(".detail-title").innerText(), "CL05B104KB5NNNC");
    const labels = await page.locator(".field dt").allInnerTexts();
    assert.deepEqual(labels, ["MANUFACTURER", "JLC / LCSC PART #", "DESCRIPTION", "PACKAGE", "CATEGORY", "STOCK", "PRICE", "ATTRIBUTES"]);
    assert.deepEqual(
      await Promise.all(["manufacturer", "part-number", "description", "package", "category", "stock"].map((f) => field(page, f).innerText())),
      ["Samsung", "C7010", "DETAILTEST 7010", "0402", "Capacitors › MLCC", "1,234,567"]);
    assert.deepEqual(await field(page, "price").locator(".price-tier").allInnerTexts(), ["10+: $0.0123", "100+: $0.0100"]);
    assert.deepEqual(await page.locator(".attr-grid span").allInnerTexts(), ["Voltage", "16V", "Tolerance", "±10%"]);
    assert.deepEqual(await page.locator(".detail-header .badge").evaluate((e) => [...e.classList].filter((c) => c.startsWith("badge"))),
      ["badge", "badge-basic"]);
    await page.screenshot({ path: join(SHOTS, "detail-fields.png") });

    const cases = [
      // part number, heading, price lines, badge
      ["C7011", "C7011", ["$0.5000"], "Preferred"],
      ["C7012", "MFR-7012", null, "Extended"],
    ];
    for (const [pn, heading, price, badge] of cases) {
      await select(page, pn);
      assert.equal(await page.locator(".detail-title").innerText(), heading, pn);
      assert.equal(await page.locator(".detail-header .badge").textContent(), badge, pn);
      if (price) assert.deepEqual(await field(page, "price").locator(".price-tier").allInnerTexts(), price, pn);
      else assert.equal(await page.locator('.field[data-field="price"]').count(), 0, `${pn}: no price field`);
      assert.equal(await page.locator('.field[data-field="attributes"]').count(), 0, `${pn}: no attributes`);
    }
    await done();
  });

  test("links only for web addresses; Digi-Key and Mouser parts show Details alone and no import", async () => {
    const { page, done } = await open([
      [7050, { source_pn: "C7050", datasheet: "javascript:alert(document.domain)" }, {}],
      [7051, { source_pn: "C7051", datasheet: "https://example.com/ds.pdf" }, {}],
      [7052, { source: "digikey", source_pn: "296-7052-ND" }, { detail_url: "/product-detail/en/ti/296-7052-ND" }],
      [7053, { source: "mouser", source_pn: "595-7053" }, { detail_url: "https://www.mouser.com/p/7053" }],
    ]);
    await searchTestParts(page);
    const anchors = () => page.locator(".detail-link").evaluateAll((as) => as.map((a) => [a.textContent, a.getAttribute("href"), a.target, a.rel]));

    await select(page, "C7050");
    assert.deepEqual(await anchors(), [], "no link for a javascript: datasheet");
    assert.equal(await page.locator(".import-section").count(), 1);
    await select(page, "C7051");
    assert.deepEqual(await anchors(), [["View Datasheet", "https://example.com/ds.pdf", "_blank", "noopener"]]);

    await select(page, "296-7052-ND");
    assert.deepEqual(await page.locator(".tab-btn").allInnerTexts(), ["Details"]);
    assert.equal(await page.locator(".field dt").nth(1).innerText(), "DIGI-KEY PART #");
    assert.deepEqual(await anchors(), [["View on Digi-Key", "https://www.digikey.com/product-detail/en/ti/296-7052-ND", "_blank", "noopener"]]);
    assert.equal(await page.locator(".jlc-only").innerText(), "KiCad import is available for JLCPCB parts. View on Digi-Key to order.");
    assert.equal(await page.locator(".import-section").count(), 0);
    await page.screenshot({ path: join(SHOTS, "detail-digikey.png") });

    await select(page, "595-7053");
    assert.deepEqual(await page.locator(".tab-btn").allInnerTexts(), ["Details"]);
    assert.equal(await page.locator(".field dt").nth(1).innerText(), "JLC / LCSC PART #");
    assert.deepEqual(await anchors(), []);
    assert.equal(await page.locator(".jlc-only").innerText(), "KiCad import is available for JLCPCB parts. View on Digi-Key to order.");
    assert.deepEqual((await callsOf(page, "get_part_detail")).slice(-2).map((a) => [a.source, a.sourcePn]),
      [["digikey", "296-7052-ND"], ["mouser", "595-7053"]]);
    await done();
  });
});

describe("tabs and previews", () => {
  test("Symbol and Footprint can be chosen while loading, then say why they are empty and turn off", async () => {
    const { page, done } = await open([
      [7020, { source_pn: "C7020", has_cad: true, has_model: false }, {}],
      [7021, { source_pn: "C7021", has_cad: false, has_model: true }, {}],
    ]);
    await searchTestParts(page);
    const cases = [
      ["C7020", "Symbol", "No symbol data available"],
      ["C7020", "Footprint", "No footprint data available"],
      ["C7021", "Symbol", "No cached CAD — fetched live on import"],
    ];
    for (const [pn, name, text] of cases) {
      await page.evaluate(() => window.__fake.hold("get_part_detail"));
      await select(page, pn, { wait: false });
      await tab(page, name).click();
      await page.waitForSelector(".preview-container .spinner");
      await page.evaluate(() => { window.__fake.unhold("get_part_detail"); window.__fake.releaseAll("get_part_detail"); });
      await page.waitForSelector('.detail[aria-busy="false"]');
      assert.equal(await frame(page).innerText(), text, `${pn} ${name}`);
      assert.equal(await tab(page, name).isDisabled(), true, `${pn} ${name} off once loaded`);
    }
    assert.equal(await tab(page, "3D").isDisabled(), false, "3D follows the record's has_model");
    await select(page, "C7020");
    assert.equal(await tab(page, "3D").isDisabled(), true);
    assert.equal(await page.locator(".tab-btn.active").innerText(), "Details", "a selection starts at Details");
    await done();
  });

  test("a preview element per converted text, made anew when the tab is shown again; converter errors shown", async () => {
    const { page, done } = await open([
      [7022, { source_pn: "C7022", mfr: "NE555DR" }, CAD],
      [7023, { source_pn: "C7023" }, { symbol_ndjson: NDJSON, footprint_qmfp: "{not json" }],
    ]);
    await searchTestParts(page);
    await select(page, "C7022");
    const element = () => page.locator("qm-part-preview").evaluate((e) => ({ kind: e.getAttribute("kind"), cls: e.classList.contains("part-preview"),
      head: e.textContent.split("\n")[0], mark: e.__mark ?? null }));
    await tab(page, "Symbol").click();
    assert.deepEqual(await element(), { kind: "sym", cls: true, head: "(kicad_symbol_lib", mark: null });
    assert.deepEqual(await page.locator("qm-part-preview").evaluate((e) => [e.getBoundingClientRect().height, getComputedStyle(e).paddingTop]), [440, "12px"]);
    await page.locator("qm-part-preview").evaluate((e) => { e.__mark = 1; });
    await tab(page, "Footprint").click();
    assert.deepEqual(await element(), { kind: "fp", cls: true, head: '(footprint "DEMO"', mark: null });
    await page.locator("qm-part-preview").evaluate((e) => { e.__mark = 2; });
    await tab(page, "Details").click();
    await tab(page, "Footprint").click();
    assert.equal((await element()).mark, null, "a new element when the tab is shown again");

    await select(page, "C7023");
    await tab(page, "Footprint").click();
    assert.match(await frame(page).innerText(), /^Could not render footprint: /);
    assert.equal(await page.locator("qm-part-preview").count(), 0);
    await done();
  });
});

describe("the footprint preview's preparation", () => {
  const PREVIEW_PREPARED = "quillmar:part-preview-prepared";
  const prepared = (page) => page.evaluate((n) => performance.getEntriesByName(n).length, PREVIEW_PREPARED);
  const primers = (page) => page.evaluate(() => window.__primers.map(({ kind, head, host }) => ({ kind, head, left: host.isConnected })));
  const PRIMER = { kind: "fp", head: '(footprint "Primer_SOIC-8"', left: false };

  test("once start-up shows the main view, before any search, the page shows its primer footprint twice at idle and leaves nothing behind", async () => {
    const { page, done } = await open([[7030, { source_pn: "C7030" }, CAD]], {}, { primers: true });
    await page.waitForFunction((n) => performance.getEntriesByName(n).length > 0, PREVIEW_PREPARED, { timeout: 20_000 });
    assert.deepEqual(await callsOf(page, "search_parts"), [], "prepared without a search");
    assert.deepEqual(await primers(page), [PRIMER, PRIMER]);
    assert.equal(await page.locator("qm-part-preview").count(), 0);
    await searchTestParts(page);
    await page.fill(".search-input", "");
    await searchTestParts(page);
    await page.waitForTimeout(600);
    assert.equal(await prepared(page), 1, "once per page");
    assert.equal((await primers(page)).length, 2);
    await done();
  });

  test("a first run's setup view prepares it as well", async () => {
    const { page, done } = await open([], { config: { installed_libraries: [] } }, { primers: true });
    await page.waitForSelector(".setup-card");
    await page.waitForFunction((n) => performance.getEntriesByName(n).length > 0, PREVIEW_PREPARED, { timeout: 20_000 });
    assert.deepEqual(await primers(page), [PRIMER, PRIMER]);
    await done();
  });

  test("a preview of the page's own shown while it runs: the primer gives way, nothing is recorded, and the 3D preparation still follows the first results", async () => {
    const { page, done } = await open([[7031, { source_pn: "C7031" }, CAD]], {}, { primers: true, giveWay: true });
    await page.waitForFunction(() => window.__primers.length > 0 && !window.__primers[0].host.isConnected, null, { timeout: 20_000 });
    await page.waitForTimeout(600);
    assert.deepEqual(await primers(page), [PRIMER], "one primer, removed, no second round");
    assert.equal(await prepared(page), 0);
    await page.evaluate(() => document.querySelector("body > qm-part-preview").remove());
    await searchTestParts(page);
    await page.waitForFunction(() => performance.getEntriesByName("quillmar:step-reader-prepared").length > 0, null, { timeout: 60_000 });
    await done();
  });
});

describe("import section", () => {
  test("guards: the detail still loading, a failed detail; nothing is sent", async () => {
    const { page, done } = await open([
      [7060, { source_pn: "C7060" }, CAD],
      [7061, { source_pn: "C7061" }, "part detail request failed: HTTP 503"],
    ]);
    await searchTestParts(page);
    await page.evaluate(() => window.__fake.hold("get_part_detail"));
    await select(page, "C7060", { wait: false });
    await page.click(".import-btn");
    assert.equal(await page.locator(".import-msg").innerText(), "Part details are still loading — try again in a moment.");
    await page.evaluate(() => { window.__fake.unhold("get_part_detail"); window.__fake.releaseAll("get_part_detail"); });
    await select(page, "C7061");
    assert.equal(await page.locator(".import-msg").count(), 0, "a selection clears the message");
    assert.equal(await page.locator('.field[data-field="manufacturer"]').count(), 1, "the record's fields after a failure");
    assert.equal(await tab(page, "Symbol").isDisabled(), true);
    await page.click(".import-btn");
    assert.equal(await page.locator(".import-msg").innerText(), "Part details are still loading — try again in a moment.");
    assert.equal(await page.locator(".import-msg.import-success").count(), 0);
    assert.deepEqual(await callsOf(page, "import_part"), []);
    await done();
  });

  test("project scope: recent labels, the dialog, a non-project folder keeps the choice, then a multi-line import", async () => {
    const recent = ["/home/ada/boards/timer", "C:\\Users\\ada\\amp", "/home/ada/trailing/"];
    const { page, done } = await open([[7062, { source_pn: "C7062", mfr: "NE555DR" }, { ...CAD, has_model: true }]], {
      projects: ["/home/ada/boards/timer", "/home/ada/boards/clock"],
      config: { recent_projects: recent },
      importAnswer: { success: true, message: "Imported C7062 — symbol: NE555DR, footprint: DEMO\nRestart KiCad to load the new libraries\nWarning: Replaced the existing symbol NE555DR" },
    });
    await searchTestParts(page);
    await select(page, "C7062");
    assert.equal(await page.locator(".import-btn").innerText(), "Add to Global Library");
    await page.click('.scope-btn:has-text("Project")');
    assert.deepEqual(await page.locator(".scope-btn").evaluateAll((b) => b.map((x) => x.classList.contains("active"))), [false, true]);
    assert.equal(await page.locator(".import-btn").innerText(), "Add to Project");
    assert.equal(await page.locator(".import-btn").isDisabled(), true, "no folder yet");
    assert.equal(await page.locator(".select-project-btn").innerText(), "Select KiCad Project Folder...");
    assert.deepEqual(await page.locator(".recent-btn").evaluateAll((b) => b.map((x) => [x.textContent, x.title])),
      [["timer", recent[0]], ["amp", recent[1]], [recent[2], recent[2]]]);
    await page.screenshot({ path: join(SHOTS, "import-recent.png") });

    // The dialog answers a project; then "Change" answers a folder without one.
    await page.evaluate(() => window.__fake.dialogAnswers.push("/home/ada/boards/clock", "/home/ada/empty"));
    await page.click(".select-project-btn");
    await page.waitForSelector(".project-label");
    assert.deepEqual(await page.locator(".project-label").evaluate((e) => [e.textContent, e.title]), ["clock", "/home/ada/boards/clock"]);
    assert.equal(await page.locator(".recent").count(), 0);
    assert.deepEqual((await callsOf(page, "add_recent_project")).map((a) => a.dir), ["/home/ada/boards/clock"]);
    await page.click(".change-btn");
    await page.waitForSelector(".import-msg");
    assert.equal(await page.locator(".import-msg").innerText(), "Not a KiCad project — no .kicad_pro file found in /home/ada/empty");
    assert.equal(await page.locator(".project-label").innerText(), "clock", "the earlier choice stays");
    const dialogs = await page.evaluate(() => window.__fake.calls.filter((c) => c.cmd === "dialog.open").map((c) => c.args));
    assert.deepEqual(dialogs[0], { directory: true, multiple: false, title: "Select KiCad Project Directory" });

    await page.evaluate(() => window.__fake.hold("import_part"));
    await page.click(".import-btn");
    await until(page, () => window.__fake.heldCount("import_part") === 1);
    assert.deepEqual([await page.locator(".import-btn").innerText(), await page.locator(".import-btn").isDisabled()], ["Importing...", true]);
    await page.evaluate(() => window.__fake.releaseAll("import_part"));
    await page.waitForSelector(".import-msg.import-success");
    assert.deepEqual((await page.locator(".import-msg").innerText()).split("\n"), [
      "Imported C7062 — symbol: NE555DR, footprint: DEMO", "Restart KiCad to load the new libraries", "Warning: Replaced the existing symbol NE555DR"]);
    const [call] = await callsOf(page, "import_part");
    assert.deepEqual({ ...call, symbolText: call.symbolText.split("\n")[0], footprintText: call.footprintText.split("\n")[0] }, {
      lcscId: "C7062", scope: "project", projectDir: "/home/ada/boards/clock", symbolText: "(kicad_symbol_lib",
      symbolName: "NE555DR", footprintText: '(footprint "DEMO"', footprintName: "DEMO", hasModel: true });
    await page.screenshot({ path: join(SHOTS, "import-done.png") });
    await done();
  });

  test("a failure answer or a rejection naming \"Imported\" is shown as is, never green", async () => {
    const { page, done } = await open([[7063, { source_pn: "C7063" }, CAD]], {
      importAnswer: { success: false, message: "Import failed: quillmar-import said: Imported 0 of 1" },
    });
    await searchTestParts(page);
    await select(page, "C7063");
    await page.click(".import-btn");
    await until(page, () => document.querySelector(".import-msg")?.textContent.startsWith("Import failed"));
    assert.equal(await page.locator(".import-msg.import-success").count(), 0);
    await page.evaluate(() => window.__fake.fail("import_part", "Imported? no: the import program is missing"));
    await page.click(".import-btn");
    await until(page, () => document.querySelector(".import-msg")?.textContent.startsWith("Imported?"));
    assert.equal(await page.locator(".import-msg.import-success").count(), 0);
    assert.deepEqual((await callsOf(page, "import_part")).map((a) => [a.scope, a.projectDir]), [["global", null], ["global", null]]);
    await done();
  });
});
