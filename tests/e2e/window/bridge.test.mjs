// The real window driven through WebKitWebDriver: the page is served from
// the embedded files, and the page's bridge reaches the real dispatcher,
// plugins and events.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import fs from "node:fs";
import path from "node:path";

import {
  BUILD,
  findWindows,
  installFakeBrowser,
  makeHome,
  sendKeys,
  sleep,
  startSession,
  typeText,
  waitFor,
} from "../lib/app.mjs";

const DIALOG_TITLE = "Select KiCad Project Directory";

describe("bridge", () => {
  let home;
  let browser;
  let s;

  before(async () => {
    home = makeHome();
    browser = installFakeBrowser(home);
    s = await startSession(home);
    await s.setTimeouts({ script: 30000 });
    await waitFor(() => s.execute("return document.readyState === 'complete'"), { what: "the page to load" });
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("the embedded page is shown from the application's origin", async () => {
    assert.equal(await s.title(), "Quillmar Parts");
    assert.match(await s.url(), /^quillmar:\/\/app\//);
    const page = await s.execute(`return {
      text: document.body.innerText,
      secure: window.isSecureContext,
      uuid: typeof crypto.randomUUID === "function" ? crypto.randomUUID() : null,
    }`);
    assert.ok(page.text.length > 0, "the page rendered something");
    assert.equal(page.secure, true);
    assert.match(page.uuid, /^[0-9a-f-]{36}$/);
    const missing = await s.executeAsync(
      `const done = arguments[0];
       fetch("/no/such/file.js").then((r) => done(r.status), (e) => done(String(e)));`,
    );
    assert.equal(missing, 404);
  });

  test("every embedded file is served with its type", async () => {
    // The embedded paths, as the build generated the table.
    const table = fs.readFileSync(path.join(BUILD, "app/lib/qm_page_files_table.cpp"), "utf8");
    const paths = [...table.matchAll(/^\s*\{"(\/[^"]*)", qm_page_file_/gm)].map((m) => m[1]);
    assert.ok(paths.includes("/index.html"));
    const served = await s.executeAsync(
      `const [paths, done] = arguments;
       Promise.all(paths.map(async (p) => {
         const r = await fetch(p);
         const type = r.headers.get("content-type");
         let wasm = null;
         if (p.endsWith(".wasm")) wasm = await WebAssembly.compileStreaming(fetch(p)).then(() => "ok", (e) => String(e));
         return [p, r.status, type, wasm];
       })).then(done, (e) => done(String(e)));`,
      [paths],
    );
    const expected = { html: "text/html", js: "text/javascript", css: "text/css", wasm: "application/wasm" };
    for (const [p, status, type, wasm] of served) {
      assert.equal(status, 200, p);
      const want = expected[p.split(".").pop()];
      if (want) assert.ok(type.startsWith(want), `${p}: ${type}`);
      if (wasm !== null) assert.equal(wasm, "ok", p);
    }
  });

  test("the bridge object cannot be replaced", async () => {
    const r = await s.execute(`
      const before = window.__quillmar;
      try { window.__quillmar = null; } catch {}
      try { window.__quillmar.invoke = null; } catch {}
      return { same: window.__quillmar === before, frozen: Object.isFrozen(before),
               invoke: typeof window.__quillmar.invoke };`);
    assert.deepEqual(r, { same: true, frozen: true, invoke: "function" });
  });

  test("a command resolves with its value", async () => {
    const r = await s.call("invoke", "get_app_config", {});
    assert.equal(r.ok, true, JSON.stringify(r));
    // WebDriver does not keep key order on its way out; read it in the page.
    const keys = await s.executeAsync(`const done = arguments[0];
      window.__quillmar.invoke("get_app_config", {}).then((v) => done(Object.keys(v)), (e) => done(e));`);
    assert.deepEqual(keys, [
      "kicad_path", "kicad_version", "installed_libraries", "recent_projects", "auto_update_app",
      "auto_update_db", "library_versions", "installed_db", "import_link_mouser", "import_link_digikey",
      "import_field_lcsc",
    ]);
    assert.deepEqual(r.value.installed_libraries, []);
  });

  test("failures reject with the bare message", async () => {
    const cases = [
      ["validate_kicad_project", {},
        "invalid args `dir` for command `validate_kicad_project`: command validate_kicad_project missing required key dir"],
      ["get_part", { lcsc: 1.5 }, "invalid args `lcsc` for command `get_part`: invalid type: floating point `1.5`, expected i64"],
      ["get_app_config ", {}, "Command get_app_config  not found"],
    ];
    for (const [cmd, args, error] of cases) {
      assert.deepEqual(await s.call("invoke", cmd, args), { ok: false, error, type: "string" });
    }
  });

  test("a listener receives an emitted event until it unlistens", async () => {
    const r = await s.executeAsync(`
      const done = arguments[0];
      const seen = [];
      const stop = window.__quillmar.listen("download-progress", (p) => seen.push(p));
      const payload = { key: "k\\"1", phase: "downloading", downloaded: 5, total: 10 };
      window.__quillmar.plugin("dev.emit", { event: "download-progress", payload })
        .then(() => new Promise((res) => setTimeout(res, 300)))
        .then(() => { stop(); return window.__quillmar.plugin("dev.emit", { event: "download-progress", payload }); })
        .then(() => new Promise((res) => setTimeout(res, 300)))
        .then(() => done(seen), (e) => done("failed: " + e));`);
    assert.deepEqual(r, [{ key: 'k"1', phase: "downloading", downloaded: 5, total: 10 }]);
  });

  test("a blocked task does not delay another task's answer", async () => {
    const r = await s.executeAsync(`
      const done = arguments[0];
      const q = window.__quillmar;
      const order = [];
      const blocked = q.plugin("dev.blockTask", { tag: "long" }).then((v) => order.push(v));
      // delete_library is a task; a library that is not installed answers at once.
      q.invoke("delete_library", { key: "not-installed" })
        .then(() => "answered", (e) => "answered: " + e)
        .then((v) => { order.push("second task"); return q.plugin("dev.releaseTask", { tag: "long" }); })
        .then(() => blocked)
        .then(() => done(order), (e) => done("failed: " + e));`);
    assert.deepEqual(r, ["second task", "released long"]);
  });

  test("plugins: updater allowed (no key in this build), unknown refused, opener checks the scheme", async () => {
    assert.deepEqual(await s.call("plugin", "updater.check", {}), {
      ok: false, error: "this build has no update key", type: "string",
    });
    assert.deepEqual(await s.call("plugin", "updater.install", {}), {
      ok: false, error: "no update is available", type: "string",
    });
    assert.deepEqual(await s.call("plugin", "fs.readFile", {}), {
      ok: false, error: "plugin fs.readFile is not allowed", type: "string",
    });
    assert.deepEqual(await s.call("plugin", "opener.openUrl", { url: "file:///etc/passwd" }), {
      ok: false, error: "only http and https links can be opened", type: "string",
    });
    // A plugin's arguments are read by its row, as a command's are.
    assert.deepEqual(await s.call("plugin", "opener.openUrl", {}), {
      ok: false, type: "string",
      error: "invalid args `url` for command `opener.openUrl`: command opener.openUrl missing required key url",
    });
    assert.deepEqual(await s.call("plugin", "dialog.open", { directory: "yes", multiple: false }), {
      ok: false, type: "string",
      error: "invalid args `directory` for command `dialog.open`: invalid type: string \"yes\", expected a boolean",
    });
    const opened = await s.call("plugin", "opener.openUrl", { url: "https://example.invalid/opened" });
    assert.deepEqual(opened, { ok: true, value: null });
    await waitFor(() => browser.urls().includes("https://example.invalid/opened"), { what: "the fake browser" });
  });

  test("a _blank link goes to the system browser; the page never leaves its origin", async () => {
    await s.execute(`
      for (const [id, target, href] of [["qm-test-blank", "_blank", "https://example.invalid/blank"],
                                        ["qm-test-self", "", "https://example.invalid/self"]]) {
        const a = document.createElement("a");
        a.id = id; a.href = href; a.textContent = id; if (target) a.target = target;
        a.style.cssText = "position:fixed;left:10px;top:" + (id === "qm-test-blank" ? 10 : 40) + "px;z-index:99999;font-size:20px;background:#fff";
        document.body.appendChild(a);
      }`);
    await s.click(await s.findCss("#qm-test-blank"));
    await waitFor(() => browser.urls().includes("https://example.invalid/blank"), { what: "the _blank link" });

    await s.click(await s.findCss("#qm-test-self"));
    await s.execute(`setTimeout(() => { location.href = "https://example.invalid/scripted"; }, 0); return 1;`);
    await sleep(1000);
    assert.match(await s.url(), /^quillmar:\/\/app\//);
    assert.ok(!browser.urls().includes("https://example.invalid/self"));
    assert.ok(!browser.urls().includes("https://example.invalid/scripted"));
    assert.equal((await s.call("invoke", "get_app_config", {})).ok, true, "the bridge still answers");
  });

  test("the folder dialog answers the chosen folder, or null when cancelled", async () => {
    const chosen = path.join(home.root, "my project");
    fs.mkdirSync(chosen);
    const openDialog = () =>
      s.execute(
        `window.__qmDialog = window.__quillmar
           .plugin("dialog.open", { directory: true, multiple: false, title: arguments[0], defaultPath: arguments[1] })
           .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
         return 1;`,
        [DIALOG_TITLE, home.root],
      );
    const answer = () => s.executeAsync(`const done = arguments[0]; window.__qmDialog.then(done);`);
    const dialogWindow = () =>
      waitFor(() => findWindows(DIALOG_TITLE).find((w) => w.pid === s.appPid), { what: "the folder dialog" });

    await openDialog();
    sendKeys((await dialogWindow()).id, "Escape");
    assert.deepEqual(await answer(), { ok: true, value: null });
    await waitFor(() => !findWindows(DIALOG_TITLE).some((w) => w.pid === s.appPid), { what: "the dialog to close" });

    await openDialog();
    const dialog = await dialogWindow();
    await sleep(500);
    sendKeys(dialog.id, "ctrl+l");
    typeText(dialog.id, chosen);
    await sleep(300);
    sendKeys(dialog.id, "Return");
    assert.deepEqual(await answer(), { ok: true, value: chosen });
  });
});
