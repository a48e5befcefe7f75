// Signing in end to end: the real dispatcher (qm-harness, then the real
// window) against the simulator's web site, a fake default browser that
// follows the sign-in page back to the loopback port (after a silent
// preconnect and a site-icon request), and a real GNOME Keyring in a private
// D-Bus session. The session token never shows in the log file, the
// standard streams, an error text or the debug bundle.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";

import {
  APP, HARNESS, IDENTIFIER, cleanups, installFakeBrowser, makeHome, runHarness, startSession, waitFor,
} from "../lib/app.mjs";
import { startKeyring } from "../lib/keyring.mjs";
import { GEN, SIM, buildApiPort, generateLibrary, missing, startSim } from "../lib/sim.mjs";

const TOKEN = "SECRET-abc123";
const USER = { id: "sim-user-1", email: "ada@example.com", name: "Ada Lovelace", image: "" };
const SHOTS = path.resolve(import.meta.dirname, "..", "..", "..", "test-results", "account");

const tools = ["dbus-run-session", "gnome-keyring-daemon", "secret-tool"].find(
  (t) => !["/usr/bin", "/bin"].some((d) => fs.existsSync(path.join(d, t))),
);
const skip = missing(HARNESS, SIM) ?? (tools ? `missing ${tools}` : false);

/** A test home with the keyring, the fake browser and the simulator's site. */
async function account(t, simArgs = [], browserOptions = {}) {
  const add = cleanups(t);
  const home = makeHome();
  add(() => home.remove());
  const keyring = await startKeyring(home);
  add(() => keyring.stop());
  const browser = installFakeBrowser(home, { signIn: true, ...browserOptions });
  const libs = path.join(home.root, "served");
  fs.mkdirSync(libs);
  let sim = await startSim(libs, 0, ["--site-token", TOKEN, ...simArgs]);
  add(() => sim.stop());
  const via = (invocations, options) =>
    runHarness(home, invocations, ["--api-base", sim.base, "--site-base", sim.base, "--release-base", sim.base], options);
  const entry = () => keyring.lookup(IDENTIFIER, "session-token");
  return {
    home, keyring, browser, via, entry, libs, add,
    get sim() { return sim; },
    async restartSim(port) {
      await sim.stop();
      sim = await startSim(libs, port, ["--site-token", TOKEN]);
    },
  };
}

/** Every file of the log folder (the current log and the earlier runs'), by name. */
function logFiles(home) {
  const names = fs.existsSync(home.logDir) ? fs.readdirSync(home.logDir) : [];
  return Object.fromEntries(names.map((n) => [n, fs.readFileSync(path.join(home.logDir, n), "utf8")]));
}

/** Everything the token could leak into: the given texts and every log file. */
function assertNoToken(a, texts) {
  const files = logFiles(a.home);
  assert.ok(Object.keys(files).length > 0, "the log folder holds the runs' logs");
  for (const [what, text] of Object.entries({ ...texts, ...files })) {
    assert.ok(!String(text).includes(TOKEN), `the session token shows in ${what}`);
  }
}

describe("account end to end", { skip }, () => {
  test("sign in through the browser, restore in a new process, mint, sign out with the site down", async (t) => {
    const a = await account(t);
    const signIn = await a.via([{ cmd: "auth_sign_in", args: {} }, { cmd: "auth_token", args: {} }]);
    assert.deepEqual(signIn.replies, [{ ok: true, value: USER }, { ok: true, value: "sim-jwt-1" }], signIn.stderr);
    assert.equal(a.entry(), `${TOKEN}-1`, "the token is in the keyring");
    assert.deepEqual(a.browser.steps(), [
      { step: "sign-in page", status: 302 }, { step: "site icon", status: 400 }, { step: "callback", status: 200 },
    ]);
    const opened = a.browser.urls();
    assert.equal(opened.length, 1);
    assert.match(opened[0], new RegExp(`^${a.sim.base}/auth/desktop\\?port=\\d+&state=[0-9a-f]{32}$`));
    const state = opened[0].match(/state=([0-9a-f]{32})/)[1];

    // A new process restores the session from the keyring, once.
    const restored = await a.via([{ cmd: "auth_session", args: {} }, { cmd: "auth_session", args: {} },
      { cmd: "auth_token", args: {} }, { cmd: "auth_token", args: {} }, { cmd: "get_debug_bundle", args: {} }]);
    assert.deepEqual(restored.replies.slice(0, 4).map((r) => r.value), [USER, USER, "sim-jwt-2", "sim-jwt-2"]);
    assert.equal(a.sim.requests().filter((r) => r === "GET /api/auth/get-session").length, 2);
    const bundle = restored.replies[4].value;
    assert.match(bundle, /session restored from keychain user="sim-user-1"/);

    const log = Object.values(logFiles(a.home)).join("");
    assert.match(log, /auth_sign_in: quillmar_parts_lib::auth: sign-in: opening browser, awaiting loopback callback port=\d+/);
    assert.match(log, /auth_sign_in: quillmar_parts_lib::auth: signed in user="sim-user-1"/);
    assert.ok(!log.includes(state), "the state value is not logged");
    assert.ok(!log.includes("sim-jwt"), "API tokens are not logged");

    // Sign out with the site down: the keyring entry and the session go anyway.
    const port = Number(new URL(a.sim.base).port);
    await a.sim.stop();
    const out = await a.via([{ cmd: "auth_session", args: {} }, { cmd: "auth_sign_out", args: {} },
      { cmd: "auth_session", args: {} }, { cmd: "auth_token", args: {} }]);
    assert.equal(out.replies[0].ok, false);
    assert.equal(out.replies[0].error, `error sending request for url (${a.sim.base}/api/auth/get-session)`);
    assert.deepEqual(out.replies.slice(1).map((r) => r.value), [null, null, null]);
    assert.equal(a.entry(), "");
    await a.restartSim(port);
    const after = await a.via([{ cmd: "auth_session", args: {} }]);
    assert.deepEqual(after.replies, [{ ok: true, value: null }]);
    assert.ok(!a.sim.requests().includes("GET /api/auth/get-session"), "nothing stored: nothing asked");

    assertNoToken(a, {
      "sign-in output": signIn.stderr + JSON.stringify(signIn.replies),
      "restore output": restored.stderr + JSON.stringify(restored.replies),
      "sign-out output": out.stderr + JSON.stringify(out.replies),
      "debug bundle": bundle,
    });
  });

  test("a refused callback and a rejected session store nothing", async (t) => {
    const a = await account(t, ["--session-status", "401"]);
    const r = await a.via([{ cmd: "auth_sign_in", args: {} }, { cmd: "auth_session", args: {} }]);
    assert.deepEqual(r.replies, [{ ok: false, error: "sign-in did not establish a session" }, { ok: true, value: null }]);
    assert.equal(a.entry(), "");
    assertNoToken(a, { output: r.stderr + JSON.stringify(r.replies) });
  });

  test("the right state with an unusable token ends the sign-in at once and stores nothing", async (t) => {
    const a = await account(t, ["--site-token", "SECRET%0Aabc"]);
    const started = Date.now();
    const r = await a.via([{ cmd: "auth_sign_in", args: {} }, { cmd: "auth_session", args: {} }]);
    const seconds = (Date.now() - started) / 1000;
    assert.deepEqual(r.replies, [{ ok: false, error: "invalid token in callback" }, { ok: true, value: null }], r.stderr);
    assert.ok(seconds < 60, `the sign-in ended after ${seconds} s, as if it waited for its deadline`);
    assert.deepEqual(a.browser.steps(), [
      { step: "sign-in page", status: 302 }, { step: "site icon", status: 400 }, { step: "callback", status: 400 },
    ]);
    assert.equal(a.entry(), "");
    assert.ok(!a.sim.requests().includes("GET /api/auth/get-session"), "the token never reaches the site");
  });

  test("idle connections to the port neither starve the sign-in nor the process's descriptors", async (t) => {
    const a = await account(t, [], { idle: 150 });
    const r = await a.via([{ cmd: "auth_sign_in", args: {} }], { openFiles: 128 });
    assert.deepEqual(r.replies, [{ ok: true, value: USER }], r.stderr);
    assert.deepEqual(a.browser.steps(), [
      { step: "sign-in page", status: 302 }, { step: "idle connections", connected: 150 },
      { step: "site icon", status: 400 }, { step: "callback", status: 200 },
    ]);
    assert.equal(a.entry(), `${TOKEN}-1`);
    const log = Object.values(logFiles(a.home)).join("") + r.stderr;
    assert.ok(!log.includes("Too many open files"), "no descriptor ran out");
  });
});

// The real window: the toolbar's button signs in through the fake browser and
// shows the user. The window talks to the build's addresses, so the
// simulator runs on the build's parts API port, which is also its site.
const windowSkip = skip || missing(APP, GEN, "/usr/bin/WebKitWebDriver") ||
  (!process.env.DISPLAY && "no X display (run under xvfb-run, as tests/run-e2e.sh does)") || buildApiPort().reason ||
  siteReason();

function siteReason() {
  const cache = fs.readFileSync(path.join(path.dirname(APP), "CMakeCache.txt"), "utf8");
  const site = cache.match(/^QM_SITE_BASE:STRING=(.*)$/m)?.[1];
  const api = cache.match(/^QM_API_BASE:STRING=(.*)$/m)?.[1];
  return site === api ? false : `the build's QM_SITE_BASE (${site}) is not its QM_API_BASE (${api})`;
}

test("the toolbar button signs in through the browser and shows the user", { skip: windowSkip }, async (t) => {
  const a = await account(t);
  await generateLibrary(path.join(a.libs, "qm-basic.sqlite3"), { parts: 200, seed: 5 });
  await a.restartSim(buildApiPort().port);
  const installed = await a.via([{ cmd: "download_library", args: { key: "qm-basic" } }]);
  assert.deepEqual(installed.replies, [{ ok: true, value: null }]);

  const session = await startSession(a.home);
  a.add(() => session.close());
  await waitFor(() => session.execute("return !!document.querySelector('.auth-btn')"), { what: "the sign-in button" });
  assert.equal(await session.execute("return document.querySelector('.auth-btn').textContent.trim()"), "Sign in");
  await session.click(await session.findCss(".auth-btn"));
  const shown = await waitFor(
    () => session.execute("const b = document.querySelector('.auth-btn.signed-in'); return b && [b.textContent.trim(), b.title];"),
    { what: "the signed-in button", timeoutMs: 30000 },
  );
  assert.deepEqual(shown, ["Ada Lovelace", "Signed in as ada@example.com — click to sign out"]);
  assert.equal(await session.execute("return document.querySelectorAll('.auth-btn img').length"), 0, "no picture for an empty image");
  fs.mkdirSync(SHOTS, { recursive: true });
  await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
  fs.writeFileSync(path.join(SHOTS, "signed-in.png"), Buffer.from(await session.screenshot(), "base64"));
  assert.equal(a.entry(), `${TOKEN}-1`);
  assertNoToken(a, { "the window's output": session.driverOutput() });
});
