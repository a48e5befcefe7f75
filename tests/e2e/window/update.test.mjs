// Application updates and the settings panel in the real window, against the
// simulator's release routes. The application runs from a scratch copy of
// the build's program files, which the update replaces; packages are signed
// for the run with a passwordless key made by Debian's minisign, whose public
// half reaches the development build through QM_UPDATER_PUBKEY.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";

import {
  APP,
  BUILD,
  cleanups,
  findWindow,
  makeHome,
  readLog,
  rotatedLogs,
  sendKeys,
  startSession,
  stopPid,
  waitFor,
} from "../lib/app.mjs";
import { GEN, SIM, buildApiPort, generateLibrary, missing, startSim } from "../lib/sim.mjs";

const IMPORT = path.join(BUILD, "quillmar-import");
const PROGRAMS = ["quillmar-parts", "quillmar-import"];
const START_LINE = /INFO quillmar_parts_lib: quillmar-parts started version="0\.3\.0"/;
const NEW_VERSION = "9.9.9";

function hasMinisign() {
  try {
    execFileSync("minisign", ["-v"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

/** Why these tests cannot run here, or false. */
function skipReason() {
  const { port, reason } = buildApiPort();
  if (reason) return reason;
  const cache = fs.readFileSync(path.join(BUILD, "CMakeCache.txt"), "utf8");
  const release = cache.match(/^QM_RELEASE_BASE:STRING=(.*)$/m)?.[1];
  if (release !== `http://127.0.0.1:${port}`) return `the build's release address is "${release}", not the simulator's`;
  return missing(APP, IMPORT, SIM, GEN) ?? (hasMinisign() ? false : "minisign is not installed");
}

/**
 * A home with a key pair, a scratch copy of the program files, and a signed
 * package of new program files (the build's, each with a marker appended, so
 * the new program still runs and its bytes tell it apart) whose VERSION
 * member names `packageVersion`.
 */
function prepare(t, { packageVersion = NEW_VERSION } = {}) {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());
  const keys = path.join(home.root, "keys");
  fs.mkdirSync(keys);
  execFileSync("minisign", ["-G", "-W", "-p", path.join(keys, "key.pub"), "-s", path.join(keys, "key.sec")], { stdio: "ignore" });
  home.env.QM_UPDATER_PUBKEY = fs.readFileSync(path.join(keys, "key.pub")).toString("base64");

  const installDir = path.join(home.root, "install");
  const newDir = path.join(home.root, "new");
  fs.mkdirSync(installDir);
  fs.mkdirSync(newDir);
  const original = {};
  const updated = {};
  for (const [name, from] of [["quillmar-parts", APP], ["quillmar-import", IMPORT]]) {
    original[name] = fs.readFileSync(from);
    updated[name] = Buffer.concat([original[name], Buffer.from(`\nupdate ${NEW_VERSION}\n`)]);
    fs.writeFileSync(path.join(installDir, name), original[name], { mode: 0o755 });
    fs.writeFileSync(path.join(newDir, name), updated[name], { mode: 0o755 });
  }
  fs.writeFileSync(path.join(newDir, "VERSION"), `${packageVersion}\n`);
  const pkg = path.join(home.root, "package.tar.gz");
  execFileSync("tar", ["-czf", pkg, "-C", newDir, "VERSION", ...PROGRAMS]);
  const sig = path.join(home.root, "package.minisig");
  execFileSync("minisign", ["-S", "-s", path.join(keys, "key.sec"), "-m", pkg, "-x", sig], { stdio: "ignore" });

  const libraries = path.join(home.root, "libraries");
  fs.mkdirSync(libraries);
  return {
    home,
    cleanup,
    libraries,
    program: path.join(installDir, "quillmar-parts"),
    installed: () => Object.fromEntries(PROGRAMS.map((n) => [n, fs.readFileSync(path.join(installDir, n))])),
    installDirEntries: () => fs.readdirSync(installDir).sort(),
    original,
    updated,
    releaseArgs: (...extra) => ["--release-package", pkg, "--release-signature", sig, "--release-version", NEW_VERSION, ...extra],
  };
}

/** Pids of processes running `program` (ours: the path is inside this test's home). */
function processesOf(program) {
  const pids = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === program) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

const dialogText = (s) => s.execute(`return document.querySelector(".required-update .banner-text")?.textContent ?? null;`);
const focusedText = (s) => s.execute(`return document.activeElement?.textContent?.trim() ?? null;`);

describe("application updates in the real window", { skip: skipReason() }, () => {
  test("a required update downloads with a rising percent, installs and restarts; the page behind stays out of reach", async (t) => {
    const p = prepare(t);
    const sim = await startSim(p.libraries, buildApiPort().port,
      p.releaseArgs("--min-client-version", NEW_VERSION, "--release-chunk-delay-ms", "15"));
    p.cleanup(() => sim.stop());
    const s = await startSession(p.home, { binary: p.program });
    p.cleanup(() => s.close());
    const oldPid = s.appPid;

    await waitFor(async () => (await dialogText(s))?.startsWith("A required app update is available"), { what: "the dialog" });
    assert.equal(await dialogText(s), `A required app update is available (v${NEW_VERSION} or newer needed). Update to continue.`);
    await waitFor(async () => (await focusedText(s)) === "Update & restart", { what: "the focus on the button" });
    assert.equal(await s.execute(`return document.querySelector(".view").inert;`), true);

    // Real key presses and a real click on a setup card's button reach nothing behind the dialog.
    const win = findWindow(oldPid);
    assert.ok(win, "the window");
    await waitFor(() => s.execute(`return !!document.querySelector(".library-card button");`), { what: "the setup cards" }).catch(() => {});
    sendKeys(win.id, "Tab", "Tab", "Tab");
    assert.equal(await s.execute(`return !!document.activeElement?.closest(".view");`), false);
    const spot = await s.execute(`const b = document.querySelector(".library-card button") ?? document.querySelector(".setup-card");
      if (!b) return null; const r = b.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`);
    if (spot) {
      execFileSync("xdotool", ["mousemove", "--window", win.id, String(spot[0]), String(spot[1]), "click", "1"]);
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(sim.requests().filter((r) => r.startsWith("GET /files/")), []);
    }

    await s.click(await s.findCss(".required-update button"));
    const seen = new Set();
    let restarted = null;
    await waitFor(async () => {
      const text = await dialogText(s).catch(() => null);
      if (text) seen.add(text);
      restarted = processesOf(p.program).find((pid) => pid !== oldPid) ?? null;
      return restarted !== null;
    }, { what: "the restarted process", intervalMs: 20, timeoutMs: 60000 });
    p.cleanup(() => stopPid(restarted));
    const percents = [...seen].map((t) => t.match(/^Downloading required update\.\.\. (\d+)%$/)?.[1]).filter(Boolean).map(Number);
    assert.ok(percents.some((n) => n > 0 && n < 100), `a percent between 0 and 100 among ${[...seen].join(" | ")}`);
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), "the percent only rises");

    await waitFor(() => rotatedLogs(p.home).length === 1 && START_LINE.test(readLog(p.home)), { what: "the second start line" });
    const now = p.installed();
    for (const name of PROGRAMS) assert.ok(now[name].equals(p.updated[name]), `${name} holds the new bytes`);
    assert.deepEqual(p.installDirEntries(), [...PROGRAMS].sort(), "no temporary file is left");
    assert.equal((fs.statSync(p.program).mode & 0o777).toString(8), "755");
    await waitFor(() => !fs.existsSync(`/proc/${oldPid}`) || !findWindow(oldPid), { what: "the old window to go" });
    // The new copy found the data folder free: it did not hand over to the
    // old one and end, it stays with a window of its own.
    await waitFor(() => findWindow(restarted), { what: "the new copy's window" });
    assert.ok(fs.existsSync(`/proc/${restarted}`), "the new copy still runs");
  });

  for (const [fault, error, packageVersion] of [
    ["--release-tampered", "the update signature does not match the package"],
    ["--release-wrong-key", "the update is signed with another key"],
    ["a signed 0.1.0 package offered as 9.9.9", "the update package is version 0.1.0, not the offered 9.9.9", "0.1.0"],
  ]) {
    test(`${fault}: "Update failed: ${error}" with Retry, every installed file untouched`, async (t) => {
      const p = prepare(t, { packageVersion });
      const faultArgs = fault.startsWith("--") ? [fault] : [];
      const sim = await startSim(p.libraries, buildApiPort().port,
        p.releaseArgs("--min-client-version", NEW_VERSION, ...faultArgs));
      p.cleanup(() => sim.stop());
      const s = await startSession(p.home, { binary: p.program });
      p.cleanup(() => s.close());
      await waitFor(async () => (await focusedText(s)) === "Update & restart", { what: "the dialog's button" });
      await s.click(await s.findCss(".required-update button"));
      await waitFor(async () => (await focusedText(s)) === "Retry", { what: "Retry", timeoutMs: 60000 });
      assert.equal(await dialogText(s),
        `Update failed: ${error}. Check your internet connection, then retry — updating is required to continue.`);
      const now = p.installed();
      for (const name of PROGRAMS) assert.ok(now[name].equals(p.original[name]), `${name} is untouched`);
      assert.deepEqual(p.installDirEntries(), [...PROGRAMS].sort(), "no temporary file is left");
      assert.equal(processesOf(p.program).length, 1, "no restart");
    });
  }
});

describe("the settings panel in the real window", { skip: skipReason() }, () => {
  const KEY = "qm-settings-test";

  /** A home with one installed library, the simulator serving it, and a fake file manager. */
  async function withLibrary(t) {
    const p = prepare(t);
    const file = path.join(p.libraries, `${KEY}.sqlite3`);
    await generateLibrary(file, { parts: 200 });
    fs.mkdirSync(p.home.dataDir, { recursive: true });
    fs.copyFileSync(file, path.join(p.home.dataDir, `${KEY}.sqlite3`));
    fs.writeFileSync(path.join(p.home.dataDir, "config.json"), JSON.stringify({ installed_libraries: [KEY] }));
    const opened = path.join(p.home.root, "opened.log");
    const bin = path.join(p.home.root, "bin");
    fs.mkdirSync(bin);
    const script = path.join(bin, "fake-file-manager");
    fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
    const apps = path.join(p.home.env.XDG_DATA_HOME, "applications");
    fs.mkdirSync(apps, { recursive: true });
    fs.writeFileSync(path.join(apps, "fake-file-manager.desktop"),
      ["[Desktop Entry]", "Type=Application", "Name=Fake File Manager", `Exec=${script} %u`, "MimeType=inode/directory;", ""].join("\n"));
    fs.writeFileSync(path.join(p.home.env.XDG_CONFIG_HOME, "mimeapps.list"),
      ["[Default Applications]", "inode/directory=fake-file-manager.desktop", ""].join("\n"));
    const sim = await startSim(p.libraries, buildApiPort().port, ["--release-none"]);
    p.cleanup(() => sim.stop());
    return { ...p, opened: () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8") : "") };
  }

  const openPanel = async (s) => {
    await waitFor(() => s.execute(`return !!document.querySelector(".settings-btn");`), { what: "the main view" });
    await s.click(await s.findCss(".settings-btn"));
    await waitFor(() => s.execute(`return !!document.querySelector(".settings-card");`), { what: "the panel" });
  };

  test("a switch survives a restart; Open Log Folder reaches the file manager; Copy Debug Bundle fills the clipboard", async (t) => {
    const p = await withLibrary(t);
    const s = await startSession(p.home, { binary: p.program });
    p.cleanup(() => s.close());
    await openPanel(s);

    const switches = `return [...document.querySelectorAll(".setting-switch input")].map((e) => e.checked);`;
    assert.deepEqual(await s.execute(switches), [false, false, true, true, true]);
    await s.click((await s.execute(`return document.querySelectorAll(".setting-switch input")[3];`)));
    await waitFor(() => JSON.parse(fs.readFileSync(path.join(p.home.dataDir, "config.json"), "utf8")).import_link_digikey === false,
      { what: "config.json to record the switch" });

    await s.click(await s.findCss(".button-row button"));
    await waitFor(() => p.opened().includes(p.home.logDir), { what: "the file manager to get the log folder" });

    const copy = (await s.execute(`return document.querySelectorAll(".button-row button")[1];`));
    await s.click(copy);
    await waitFor(async () => (await s.execute(`return document.querySelectorAll(".button-row button")[1].textContent.trim();`)) === "Copied ✓",
      { what: "Copied ✓" });
    const clip = await s.executeAsync(`const done = arguments[0]; navigator.clipboard.readText().then(done, (e) => done("failed: " + e));`);
    assert.match(clip, /0\.3\.0/);
    assert.equal(await s.execute(`return document.querySelector(".settings-error")?.textContent ?? "";`), "");

    // A restart through the process plugin: the new window shows the saved switch.
    const oldPid = s.appPid;
    await s.call("plugin", "process.relaunch", {}).catch(() => {});
    const fresh = await waitFor(() => processesOf(p.program).find((pid) => pid !== oldPid), { what: "the restarted process" });
    p.cleanup(() => stopPid(fresh));
    await waitFor(() => rotatedLogs(p.home).length === 1 && START_LINE.test(readLog(p.home)), { what: "the second start line" });
    await waitFor(() => findWindow(fresh), { what: "the new copy's window" });
    await stopPid(fresh);
    const again = await startSession(p.home, { binary: p.program });
    p.cleanup(() => again.close());
    await openPanel(again);
    assert.deepEqual(await again.execute(switches), [false, false, true, false, true]);
  });
});
