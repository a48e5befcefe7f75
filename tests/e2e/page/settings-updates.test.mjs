// The settings panel and the update strips of the built page in headless
// Debian chromium, against the scripted fake back end and its scripted
// updater (ui/test/page). Every test ends by checking that no call broke the
// command table and that the page raised no error.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { callsOf, launch, openPage, until, violations } from "../../../ui/test/page/harness.mjs";

const SHOTS = join(import.meta.dirname, "..", "..", "..", "test-results", "page");
mkdirSync(SHOTS, { recursive: true });

let browser, close;
before(async () => ({ browser, close } = await launch()));
after(async () => close?.());

/** Opens the page; `setup` runs in the page before the page's scripts, with `arg`. */
async function open(opts = {}) {
  const o = await openPage(browser, {
    ...opts,
    setup: opts.setup ? { content: `(${opts.setup})(${JSON.stringify(opts.arg ?? null)})` } : undefined,
  });
  /** `expectedErrors`: the page errors the test provokes on purpose. */
  o.done = async (expectedErrors = []) => {
    assert.deepEqual(await violations(o.page), [], "calls that break the command table");
    assert.deepEqual(o.errors.map(String), expectedErrors, "page errors");
    await o.context.close();
  };
  return o;
}

const text = (page, sel) => page.locator(sel).innerText();
const texts = (page, sel) => page.locator(sel).allInnerTexts();
const plugins = (page) => page.evaluate(() => window.__fake.calls.filter((c) => c.kind === "plugin").map((c) => c.cmd));
const progress = (page, event, data) => page.evaluate(([e, d]) => window.__fake.emit("update-progress", { event: e, data: d }), [event, data]);
const OFFER = { version: "0.4.0", currentVersion: "0.3.0", date: "2026-12-01T00:00:00Z", body: "Fixes.", rawJson: {} };

describe("application update banner", () => {
  test("offer, a rising percent while it downloads, then the restart", async () => {
    const { page, done } = await open({ setup: (offer) => { window.__fake.update = offer; window.__fake.hold("updater.install"); }, arg: OFFER });
    await page.waitForSelector(".app-update");
    assert.equal(await text(page, ".app-update .banner-text"), "v0.4.0 available");
    await page.click(".app-update button");
    await until(page, () => window.__fake.heldCount("updater.install") === 1);
    assert.equal(await text(page, ".app-update .banner-text"), "Downloading update v0.4.0...");
    await progress(page, "Started", { contentLength: 400 });
    await progress(page, "Progress", { chunkLength: 100 });
    await until(page, () => document.querySelector(".app-update .banner-fill")?.style.width === "25%");
    await progress(page, "Progress", { chunkLength: 300 });
    await until(page, () => document.querySelector(".app-update .banner-fill")?.style.width === "100%");
    await page.screenshot({ path: join(SHOTS, "app-update-running.png") });
    await page.evaluate(() => window.__fake.releaseAll("updater.install"));
    await until(page, () => window.__fake.of("process.relaunch").length === 1);
    assert.deepEqual(await plugins(page), ["updater.check", "updater.check", "updater.install", "process.relaunch"]);
    await done();
  });

  test("a failed install shows its text with Retry, which starts over at the check", async () => {
    const { page, done } = await open({ setup: (offer) => { window.__fake.update = offer; window.__fake.installError = "the update signature does not match the package"; }, arg: OFFER });
    await page.click(".app-update button");
    await page.waitForSelector(".app-update button:text('Retry')");
    assert.equal(await text(page, ".app-update .banner-text"),
      "Update failed: the update signature does not match the package. Check your connection and retry.");
    await page.evaluate(() => { window.__fake.installError = null; });
    await page.click(".app-update button");
    await until(page, () => window.__fake.of("process.relaunch").length === 1);
    assert.equal((await plugins(page)).filter((p) => p === "updater.check").length, 3);
    await done();
  });

  test("automatic updates: no banner, the install and the restart run at once", async () => {
    const { page, done } = await open({ setup: (offer) => { window.__fake.update = offer; window.__fake.config.auto_update_app = true; }, arg: OFFER });
    await until(page, () => window.__fake.of("process.relaunch").length === 1);
    assert.equal(await page.locator(".app-update").count(), 0);
    await done();
  });

  test("a failed automatic update becomes the offer with its failure and Retry", async () => {
    const { page, done } = await open({ setup: (offer) => { window.__fake.update = offer; window.__fake.config.auto_update_app = true; window.__fake.installError = "error decoding response body"; }, arg: OFFER });
    await page.waitForSelector(".app-update button:text('Retry')");
    assert.equal(await text(page, ".app-update .banner-text"),
      "Update failed: error decoding response body. Check your connection and retry.");
    assert.deepEqual(await plugins(page), ["updater.check", "updater.check", "updater.install"]);
    await done();
  });

  test("no update on the second check fails with Retry instead of staying at 0%", async () => {
    const { page, done } = await open({ setup: (offer) => { window.__fake.updateChecks = [offer, null]; }, arg: OFFER });
    await page.click(".app-update button");
    await page.waitForSelector(".app-update button:text('Retry')");
    assert.equal(await text(page, ".app-update .banner-text"),
      "Update failed: no update is available any more. Check your connection and retry.");
    assert.deepEqual(await plugins(page), ["updater.check", "updater.check"]);
    await done();
  });
});

describe("required-update dialog", () => {
  const required = (min) => { window.__fake.catalog.update_required = true; window.__fake.catalog.min_client_version = min; window.__fake.update = { version: "0.4.0" }; };

  for (const [min, want] of [
    ["0.4.0", "A required app update is available (v0.4.0 or newer needed). Update to continue."],
    [null, "A required app update is available. Update to continue."],
  ]) {
    test(`reads "${want}" and keeps mouse and keyboard from the page`, async () => {
      const { page, done } = await open({ setup: required, arg: min });
      const dialog = page.getByRole("dialog", { name: "Required app update" });
      await dialog.waitFor();
      assert.equal(await dialog.getAttribute("aria-modal"), "true");
      assert.equal(await text(page, ".required-update .banner-text"), want);
      await until(page, () => document.activeElement?.textContent?.trim() === "Update & restart");
      assert.equal(await page.locator(".view").getAttribute("inert"), "");
      // Neither a click on the search field nor Tab leaves the dialog.
      await page.mouse.click(300, 300);
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => !!document.activeElement?.closest(".view")), false);
      await page.keyboard.type("abc");
      assert.equal(await page.locator(".search-input").inputValue(), "");
      assert.deepEqual(await callsOf(page, "search_parts"), []);
      if (min) await page.screenshot({ path: join(SHOTS, "required-update.png") });
      await done();
    });
  }

  test("also covers the setup view", async () => {
    const { page, done } = await open({ setup: () => { window.__fake.config.installed_libraries = []; window.__fake.catalog.update_required = true; } });
    await page.getByRole("dialog", { name: "Required app update" }).waitFor();
    await page.waitForSelector(".setup-card");
    assert.equal(await page.locator('.library-card[data-key="qm-catalog"] button').isEnabled(), true);
    await page.locator('.library-card[data-key="qm-catalog"] button').click({ force: true }).catch(() => {});
    assert.deepEqual(await callsOf(page, "download_library"), []);
    await done();
  });

  test("a package with a length: the percent rises from 0 to 100; without one it stays 0", async () => {
    for (const length of [200, undefined]) {
      const o = await open({ setup: () => { window.__fake.catalog.update_required = true; window.__fake.update = { version: "0.4.0" }; window.__fake.hold("updater.install"); } });
      await o.page.click(".required-update button");
      await until(o.page, () => window.__fake.heldCount("updater.install") === 1);
      const shown = () => text(o.page, ".required-update .banner-text");
      assert.equal(await shown(), "Downloading required update... 0%");
      await progress(o.page, "Started", length === undefined ? {} : { contentLength: length });
      const seen = [await shown()];
      for (const chunk of [50, 50, 100]) {
        await progress(o.page, "Progress", { chunkLength: chunk });
        await o.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
        seen.push(await shown());
      }
      const want = length === undefined ? ["0%", "0%", "0%", "0%"] : ["0%", "25%", "50%", "100%"];
      assert.deepEqual(seen, want.map((p) => `Downloading required update... ${p}`));
      await o.page.evaluate(() => window.__fake.releaseAll("updater.install"));
      await until(o.page, () => window.__fake.of("process.relaunch").length === 1);
      await o.done();
    }
  });

  test("a failure shows its text with the focus on Retry", async () => {
    const { page, done } = await open({ setup: () => { window.__fake.catalog.update_required = true; window.__fake.update = { version: "0.4.0" }; window.__fake.installError = "the update is signed with another key"; } });
    await page.click(".required-update button");
    await page.waitForSelector(".required-update button:text('Retry')");
    assert.equal(await text(page, ".required-update .banner-text"),
      "Update failed: the update is signed with another key. Check your internet connection, then retry — updating is required to continue.");
    await until(page, () => document.activeElement?.textContent?.trim() === "Retry");
    await done();
  });
});

describe("database update banner", () => {
  const twoUpdatable = (auto) => {
    for (const l of window.__fake.catalog.libraries) if (l.key !== "qm-basic") l.update_available = true;
    window.__fake.catalog.libraries[1].size_mb = 12.4;
    window.__fake.config.auto_update_db = auto;
  };

  test("only the first updatable library is offered; Update now shows its percent, then the banner goes", async () => {
    const { page, done } = await open({ setup: twoUpdatable, arg: false });
    await page.waitForSelector(".db-update");
    assert.equal(await text(page, ".db-update .banner-text"), "Parts database update available (12 MB)");
    await page.evaluate(() => {
      window.__fake.hold("download_library");
      // After the download the catalog has no update left.
      for (const l of window.__fake.catalog.libraries) l.update_available = false;
    });
    await page.click(".db-update button");
    await until(page, () => window.__fake.heldCount("download_library") === 1);
    assert.deepEqual(await callsOf(page, "download_library"), [{ key: "qm-catalog" }]);
    await page.evaluate(() => window.__fake.emit("download-progress", { key: "qm-catalog", phase: "downloading", downloaded: 2, total: 5 }));
    await until(page, () => document.querySelector(".db-update .banner-text")?.textContent === "Updating parts database... 40%");
    await page.evaluate(() => window.__fake.releaseAll("download_library"));
    await until(page, () => !document.querySelector(".db-update"));
    await done();
  });

  test("automatic database updates download the first library only, without a banner", async () => {
    const { page, done } = await open({ setup: twoUpdatable, arg: true });
    await until(page, () => window.__fake.of("get_app_config").length >= 2);
    assert.deepEqual(await callsOf(page, "download_library"), [{ key: "qm-catalog" }]);
    assert.equal(await page.locator(".db-update").count(), 0);
    await done();
  });

  test("a failed library update keeps the banner and puts the text in the settings panel", async () => {
    const { page, done } = await open({ setup: () => { window.__fake.catalog.libraries[1].update_available = true; window.__fake.catalog.libraries[1].size_mb = 12.4; window.__fake.fail("download_library", "download failed: HTTP 503"); } });
    await page.click(".db-update button");
    await until(page, () => document.querySelector(".db-update button") !== null && window.__fake.of("download_library").length === 1);
    await page.click(".settings-btn");
    await page.waitForSelector(".settings-error");
    assert.equal(await text(page, ".settings-error"), "download failed: HTTP 503");
    assert.equal(await text(page, ".db-update .banner-text"), "Parts database update available (12 MB)");
    await done();
  });
});

describe("settings panel", () => {
  const openPanel = async (page) => {
    await page.click(".settings-btn");
    await page.waitForSelector(".settings-panel");
    await until(page, () => window.__fake.of("get_library_status").length >= 2);
  };

  test("KiCad, the cards with measured or catalog sizes, dates, paths and actions", async () => {
    const { page, done } = await open({ setup: () => {
      const libs = window.__fake.catalog.libraries;
      libs[1].update_available = true;
      libs[2].updated_at = "";
      libs.push({ ...libs[0], key: "qm-next", name: "Next Schema", compatible: false, updated_at: "not a date" });
      window.__fake.libraryStatus["qm-extra"] = "no such library";
      window.__fake.libraryStatus["qm-catalog"] = { key: "qm-catalog", installed: true, size_mb: 0, path: "/data/qm-catalog.sqlite3" };
    } });
    await page.waitForSelector(".settings-btn");
    assert.equal(await page.locator(".settings-btn").getAttribute("title"), "Settings");
    await openPanel(page);
    assert.equal(await text(page, ".settings-panel h2"), "Library Settings");
    assert.equal(await text(page, ".kicad-line"), "✓ KiCad 9.0.1 — /usr/bin/kicad");
    assert.deepEqual(await texts(page, ".settings-panel h3"),
      ["UPDATES", "SYMBOL SOURCING FIELDS", "DIAGNOSTICS", "INSTALLED LIBRARIES", "AVAILABLE LIBRARIES"]);
    const card = (key) => page.locator(`.settings-card[data-key="${key}"]`);
    assert.deepEqual(await card("qm-catalog").locator(".card-line span").allInnerTexts(),
      ["123,456 parts", "0.0 MB", "Updated: Nov 30, 2026"]);
    assert.equal(await card("qm-catalog").locator(".card-path").innerText(), "/data/qm-catalog.sqlite3");
    assert.deepEqual(await card("qm-catalog").locator("button").allInnerTexts(), ["Update", "Delete"]);
    // No count line without a count, the catalog's size when the status failed, "Unknown" for no date.
    assert.deepEqual(await card("qm-extra").locator(".card-line span").allInnerTexts(), ["~12 MB", "Updated: Unknown"]);
    assert.equal(await card("qm-extra").locator(".card-path").count(), 0);
    assert.deepEqual(await card("qm-extra").locator("button").allInnerTexts(), ["Delete"]);
    assert.deepEqual(await card("qm-basic").locator(".card-line span").allInnerTexts(), ["1,890 parts", "~3 MB"]);
    assert.equal(await card("qm-basic").locator("button").innerText(), "Download");
    assert.equal(await card("qm-next").locator(".requires-update").innerText(), "Requires app update");
    assert.equal(await card("qm-next").locator(".requires-update").getAttribute("title"), "This library's schema needs a newer app build");
    await page.screenshot({ path: join(SHOTS, "settings.png") });
    // Only the close button closes it.
    await page.mouse.click(100, 400);
    assert.equal(await page.locator(".settings-panel").count(), 1);
    await page.click(".settings-panel .close-btn");
    assert.equal(await page.locator(".settings-panel").count(), 0);
    await done();
  });

  test("switches: defaults for absent keys, the whole configuration saved, a failed save turns back", async () => {
    const { page, done } = await open({ setup: () => {
      const c = window.__fake.config;
      delete c.import_link_mouser; delete c.import_link_digikey; delete c.import_field_lcsc;
    } });
    await openPanel(page);
    const switches = page.locator(".setting-switch input");
    assert.deepEqual(await page.locator(".setting-label").allInnerTexts(),
      ["Automatic app updates", "Automatic database updates", "Mouser link", "Digi-Key link", "LCSC part number"]);
    assert.deepEqual(await switches.evaluateAll((els) => els.map((e) => e.checked)), [false, false, true, true, true]);

    await switches.nth(1).click();
    await until(page, () => window.__fake.of("save_app_config").length === 1);
    const [first] = await callsOf(page, "save_app_config");
    assert.equal(first.config.auto_update_db, true);
    assert.equal(first.config.auto_update_app, false);
    assert.deepEqual(first.config.installed_libraries, ["qm-catalog", "qm-extra"]);

    await page.evaluate(() => window.__fake.fail("save_app_config", "cannot write config.json: No space left on device (os error 28)"));
    await switches.nth(2).click();
    await page.waitForSelector(".settings-error");
    assert.equal(await text(page, ".settings-error"), "cannot write config.json: No space left on device (os error 28)");
    assert.deepEqual(await switches.evaluateAll((els) => els.map((e) => e.checked)), [false, true, true, true, true]);
    await until(page, () => window.__fake.logs.some((l) => l.message.includes("No space left on device")));
    await page.evaluate(() => window.__fake.succeed("save_app_config"));
    await switches.nth(0).click();
    await until(page, () => window.__fake.of("save_app_config").length === 3);
    const last = (await callsOf(page, "save_app_config")).at(-1).config;
    assert.equal(last.auto_update_app, true);
    assert.equal(last.auto_update_db, true, "the other update switch keeps its saved value");
    // The failed save also reached the page's error hook, which logged it.
    await done(["cannot write config.json: No space left on device (os error 28)"]);
  });

  test("diagnostics: the log folder, and Copied ✓ for two seconds", async () => {
    // The test origin is no secure context, so it has no clipboard of its own: a stand-in records the write.
    const { page, done } = await open({ clock: true, setup: () => {
      Object.defineProperty(navigator, "clipboard", { value: { writeText: async (t) => { window.__fake.clipboard = t; } } });
    } });
    await openPanel(page);
    await page.click("button:text('Open Log Folder')");
    await until(page, () => window.__fake.of("open_log_dir").length === 1);
    const copy = page.locator(".settings-panel .button-row button").nth(1);
    assert.equal(await copy.innerText(), "Copy Debug Bundle");
    // Hold the clock still from here; only runFor moves it.
    await page.clock.pauseAt(new Date(Date.now() + 60_000));
    await copy.click();
    await until(page, () => [...document.querySelectorAll(".button-row button")].some((b) => b.textContent.trim() === "Copied ✓"));
    assert.equal(await page.evaluate(() => window.__fake.clipboard), "Quillmar Parts 0.3.0\n");
    await page.clock.runFor(1_900);
    assert.equal(await copy.innerText(), "Copied ✓");
    await page.clock.runFor(200);
    assert.equal(await copy.innerText(), "Copy Debug Bundle");
    assert.equal(await page.locator(".settings-error").count(), 0);

    await page.evaluate(() => window.__fake.fail("open_log_dir", "cannot open the log folder: no file manager"));
    await page.click("button:text('Open Log Folder')");
    await page.waitForSelector(".settings-error");
    assert.equal(await text(page, ".settings-error"), "cannot open the log folder: no file manager");
    await done();
  });

  test("Update and Download refresh the card; deleting the last library shows setup", async () => {
    const { page, done } = await open({ setup: () => { window.__fake.catalog.libraries[1].update_available = true; } });
    await openPanel(page);
    await page.evaluate(() => window.__fake.hold("download_library"));
    await page.click('.settings-card[data-key="qm-catalog"] button:text("Update")');
    await until(page, () => window.__fake.heldCount("download_library") === 1);
    await page.evaluate(() => window.__fake.emit("download-progress", { key: "qm-catalog", phase: "downloading", downloaded: 1, total: 3 }));
    await until(page, () => document.querySelector('.settings-card[data-key="qm-catalog"] .card-percent')?.textContent === "33%");
    assert.equal(await page.locator('.settings-card[data-key="qm-basic"] button').isDisabled(), true);
    await page.evaluate(() => {
      window.__fake.catalog.libraries[1].update_available = false;
      window.__fake.releaseAll("download_library");
    });
    await until(page, () => window.__fake.of("get_library_status").length === 3);
    await until(page, () => !document.querySelector(".db-update"));
    assert.deepEqual(await page.locator('.settings-card[data-key="qm-catalog"] button').allInnerTexts(), ["Delete"]);

    await page.evaluate(() => window.__fake.unhold("download_library"));
    await page.click('.settings-card[data-key="qm-extra"] button:text("Delete")');
    await until(page, () => !document.querySelector('.settings-card[data-key="qm-extra"] button:disabled') && window.__fake.of("delete_library").length === 1);
    await page.evaluate(() => window.__fake.hold("delete_library"));
    await page.click('.settings-card[data-key="qm-catalog"] button:text("Delete")');
    await until(page, () => document.querySelector('.settings-card[data-key="qm-catalog"] button')?.textContent.trim() === "Deleting...");
    assert.equal(await page.locator('.settings-card[data-key="qm-catalog"] button').isDisabled(), true);
    await page.evaluate(() => window.__fake.releaseAll("delete_library"));
    await page.waitForSelector(".setup-card");
    assert.equal(await page.locator(".settings-panel").count(), 0);
    await done();
  });
});
