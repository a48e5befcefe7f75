// Shared helpers for the end-to-end tests: a scratch home folder, starting
// the real executable, finding its window, reading its log, and driving the
// window through WebKitWebDriver.
//
// The application takes no command-line options. Development builds
// (QM_DEV_BUILD, the default) accept one switch, "--automation", which lets
// WebKitWebDriver drive the window; `startSession` passes it. Development
// builds also answer these test-only plugin calls of window.__quillmar.plugin:
//   "dev.blockTask"   {tag}             occupies a task worker until released
//   "dev.releaseTask" {tag}             releases it
//   "dev.emit"        {event, payload}  sends an event to the page
//   "dev.answerDialog" {path}           the next "dialog.open" answers path (null: cancelled)
//                                       at once, showing no dialog
//
// Environment: BUILD is the build folder holding quillmar-parts and
// qm-harness; DISPLAY must name an X server (tests/run-e2e.sh runs xvfb-run).
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const BUILD = process.env.BUILD ?? path.resolve(import.meta.dirname, "../../../build");
export const APP = path.join(BUILD, "quillmar-parts");
export const HARNESS = path.join(BUILD, "qm-harness");
export const IDENTIFIER = "com.quillmar.parts";

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it returns a truthy value; fails after `timeoutMs`.
export async function waitFor(probe, { timeoutMs = 20000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${last}`);
    await sleep(intervalMs);
  }
}

// A fresh home: HOME and the XDG folders point into one temporary folder.
export function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "qm-e2e-"));
  const dirs = {
    HOME: root,
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_RUNTIME_DIR: path.join(root, "runtime"),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const env = { ...process.env, ...dirs, TMPDIR: root, NO_COLOR: "1" };
  // Updates are signed with a key a test makes for itself, or with none.
  delete env.QM_UPDATER_PUBKEY;
  // Nothing in these tests needs a session bus; without one, nothing waits
  // for a bus to be started on demand.
  env.DBUS_SESSION_BUS_ADDRESS = "unix:path=" + path.join(root, "no-bus");
  return {
    root,
    env,
    logDir: path.join(dirs.XDG_DATA_HOME, IDENTIFIER, "logs"),
    dataDir: path.join(dirs.XDG_DATA_HOME, "quillmar-parts"),
    // The web view's helper processes may still be writing their caches
    // for a moment after the application has gone: while a folder fills up
    // again under the removal, wait a little and start over (10 s at most).
    remove() {
      const pause = new Int32Array(new SharedArrayBuffer(4));
      for (let attempt = 0; ; attempt++) {
        try {
          fs.rmSync(root, { recursive: true, force: true });
          return;
        } catch (error) {
          if (attempt >= 40 || !["ENOTEMPTY", "EBUSY"].includes(error.code)) throw error;
          Atomics.wait(pause, 0, 0, 250);
        }
      }
    },
  };
}

// Installs a fake default browser that appends every address it is given to
// `<home>/browser.log` (and touches nothing else). With `signIn`, it also
// goes through the desktop sign-in as a browser would
// (lib/browser-callback.mjs) and logs each step's status after the address;
// `idle` more connections to the loopback port are opened first and left
// silent until the callback has its answer.
export function installFakeBrowser(home, { signIn = false, idle = 0 } = {}) {
  const bin = path.join(home.root, "bin");
  fs.mkdirSync(bin, { recursive: true });
  const log = path.join(home.root, "browser.log");
  const script = path.join(bin, "fake-browser");
  const callback = path.join(import.meta.dirname, "browser-callback.mjs");
  // The browser is started by the process under test and inherits its
  // limits: it takes back the descriptors a test may have denied that process.
  const follow = signIn
    ? `ulimit -S -n "$(ulimit -H -n)"\nexec '${process.execPath}' '${callback}' '${log}' "$1" ${Number(idle)}\n`
    : "";
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n${follow}`, { mode: 0o755 });
  const apps = path.join(home.env.XDG_DATA_HOME, "applications");
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(
    path.join(apps, "fake-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Fake Browser",
      `Exec=${script} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;",
      "",
    ].join("\n"),
  );
  fs.writeFileSync(
    path.join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
    [
      "[Default Applications]",
      "x-scheme-handler/http=fake-browser.desktop",
      "x-scheme-handler/https=fake-browser.desktop",
      "x-scheme-handler/mailto=fake-browser.desktop",
      "",
    ].join("\n"),
  );
  return {
    log,
    urls() {
      return this.lines().filter((l) => !l.startsWith("{"));
    },
    /** The sign-in steps taken: [{step, status}]. */
    steps() {
      return this.lines().filter((l) => l.startsWith("{")).map((l) => JSON.parse(l));
    },
    lines() {
      return fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
    },
  };
}

// Clean-up steps for one test, run when it ends in the reverse order of
// registration (node:test runs its own after hooks first-in first-out), so
// every process is stopped before the folders it writes to are removed.
export function cleanups(t) {
  const steps = [];
  t.after(async () => {
    for (const step of steps.reverse()) await step();
  });
  return (step) => steps.push(step);
}

// Starts the application directly (no automation). Output is collected.
export function startApp(home, args = []) {
  const child = spawn(APP, args, { env: home.env, stdio: ["ignore", "pipe", "pipe"] });
  const output = { stdout: "", stderr: "" };
  child.stdout.on("data", (d) => (output.stdout += d));
  child.stderr.on("data", (d) => (output.stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return { child, pid: child.pid, output, exited };
}

// Ends a process by its pid and waits until it is gone.
export async function stopPid(pid, signal = "SIGTERM") {
  try {
    process.kill(pid, signal);
  } catch {
    return;
  }
  await waitFor(() => !fs.existsSync(`/proc/${pid}`) || procState(pid) === "Z", { what: `pid ${pid} to end` });
}

function procState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0];
  } catch {
    return "";
  }
}

// The children of a process, from /proc.
export function childPids(pid) {
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

export function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// The top-level X window of `pid` titled `title`: {id, width, height,
// minWidth, minHeight}, or null.
export function findWindow(pid, title = "Quillmar Parts") {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  for (const line of tree.split("\n")) {
    const m = line.match(/^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+/);
    if (!m || m[2] !== title) continue;
    const id = m[1];
    let props;
    try {
      props = execFileSync("xprop", ["-id", id, "_NET_WM_PID", "WM_NORMAL_HINTS"], { encoding: "utf8" });
    } catch {
      continue;
    }
    const owner = props.match(/_NET_WM_PID\(CARDINAL\) = (\d+)/);
    if (!owner || Number(owner[1]) !== pid) continue;
    const min = props.match(/minimum size: (\d+) by (\d+)/);
    if (!min) continue; // the toolkit's hidden leader window has no size hints
    const geometry = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
    return {
      id,
      width: Number(geometry.match(/Width: (\d+)/)[1]),
      height: Number(geometry.match(/Height: (\d+)/)[1]),
      minWidth: Number(min[1]),
      minHeight: Number(min[2]),
    };
  }
  return null;
}

// Every top-level X window titled `title`: [{id, pid}] (pid from _NET_WM_PID,
// 0 when the window has none).
export function findWindows(title) {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  const found = [];
  for (const line of tree.split("\n")) {
    const m = line.match(/^\s*(0x[0-9a-f]+) "(.*)": \(/);
    if (!m || m[2] !== title) continue;
    let pid = 0;
    try {
      const props = execFileSync("xprop", ["-id", m[1], "_NET_WM_PID"], { encoding: "utf8" });
      pid = Number(props.match(/= (\d+)/)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
    found.push({ id: m[1], pid });
  }
  return found;
}

// Gives a window the keyboard focus and presses keys (xdotool key names:
// "Escape", "ctrl+l", "Return"). Real key events through XTEST: the toolkit
// ignores synthetic ones sent to a window.
export function sendKeys(windowId, ...keys) {
  execFileSync("xdotool", ["windowfocus", "--sync", windowId]);
  execFileSync("xdotool", ["key", "--delay", "50", ...keys]);
}

// Gives a window the keyboard focus and types text.
export function typeText(windowId, text) {
  execFileSync("xdotool", ["windowfocus", "--sync", windowId]);
  execFileSync("xdotool", ["type", "--delay", "20", text]);
}

export function readLog(home) {
  const file = path.join(home.logDir, "quillmar-parts.log");
  return fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
}

export function rotatedLogs(home) {
  if (!fs.existsSync(home.logDir)) return [];
  return fs.readdirSync(home.logDir).filter((n) => /^quillmar-parts-.*\.log$/.test(n));
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// --- WebKitWebDriver -------------------------------------------------------

// Starts WebKitWebDriver on a loopback port with the home's environment (the
// application it launches inherits it) and opens a session on the real
// window. `binary` runs another copy of the application (default: the
// build's). Returns a small client.
export async function startSession(home, { binary = APP } = {}) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: home.env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let driverOutput = "";
  driver.stdout.on("data", (d) => (driverOutput += d));
  driver.stderr.on("data", (d) => (driverOutput += d));
  const base = `http://127.0.0.1:${port}`;

  async function request(method, url, body) {
    const response = await fetch(base + url, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${url}: ${JSON.stringify(json.value ?? json)}`);
    return json.value;
  }

  let created;
  let appPid;
  try {
    await waitFor(() => request("GET", "/status").then(() => true), { what: "WebKitWebDriver to listen" });
    created = await request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
      },
    });
    appPid = await waitFor(
      () => childPids(driver.pid).find((pid) => processName(pid).startsWith("quillmar-parts")),
      { what: "the application process" },
    );
  } catch (error) {
    driver.kill("SIGTERM");
    throw new Error(`${error.message}\nWebKitWebDriver said:\n${driverOutput}`);
  }
  const session = `/session/${created.sessionId}`;

  return {
    driver,
    appPid,
    driverOutput: () => driverOutput,
    title: () => request("GET", `${session}/title`),
    url: () => request("GET", `${session}/url`),
    execute: (script, args = []) => request("POST", `${session}/execute/sync`, { script, args }),
    // The script's last argument is the callback that returns its result.
    executeAsync: (script, args = []) => request("POST", `${session}/execute/async`, { script, args }),
    closeWindow: () => request("DELETE", `${session}/window`),
    findCss: (selector) => request("POST", `${session}/element`, { using: "css selector", value: selector }),
    click: (element) =>
      request("POST", `${session}/element/${Object.values(element)[0]}/click`, {}),
    sendKeys: (element, text) =>
      request("POST", `${session}/element/${Object.values(element)[0]}/value`, { text }),
    // The window as a base64 PNG.
    screenshot: () => request("GET", `${session}/screenshot`),
    setTimeouts: (timeouts) => request("POST", `${session}/timeouts`, timeouts),
    // Calls window.__quillmar.invoke or .plugin in the page and answers
    // {ok, value} or {ok: false, error, type} (type of the rejection value).
    async call(kind, name, args = {}) {
      return this.executeAsync(
        `const [kind, name, args, done] = arguments;
         window.__quillmar[kind](name, args).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error, type: typeof error }));`,
        [kind, name, args],
      );
    },
    async close() {
      try {
        await request("DELETE", session);
      } catch {
        // the window may already be gone
      }
      driver.kill("SIGTERM");
      const ended = () => driver.exitCode !== null || driver.signalCode !== null;
      await new Promise((resolve) => (ended() ? resolve() : driver.on("exit", resolve)));
      if (fs.existsSync(`/proc/${appPid}`)) await stopPid(appPid);
    },
  };
}

// --- qm-harness ---------------------------------------------------------------

// Runs qm-harness with the given invocations (objects) and answers
// {replies: [...], events: [...], stderr}. With `openFiles`, the harness
// runs with that soft limit on its open descriptors (through prlimit).
export function runHarness(home, invocations, args = [], { openFiles } = {}) {
  return new Promise((resolve, reject) => {
    const [command, commandArgs] = openFiles
      ? ["prlimit", [`--nofile=${openFiles}:`, "--", HARNESS, ...args]]
      : [HARNESS, args];
    const child = spawn(command, commandArgs, { env: home.env, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    child.on("error", reject);
    child.on("exit", (code) => {
      const replies = stdout.split("\n").filter(Boolean).map((l) => JSON.parse(l));
      const events = stderr
        .split("\n")
        .filter((l) => l.startsWith('{"event"'))
        .map((l) => JSON.parse(l));
      resolve({ code, replies, events, stderr });
    });
    for (const inv of invocations) child.stdin.write((typeof inv === "string" ? inv : JSON.stringify(inv)) + "\n");
    child.stdin.end();
  });
}

// Starts qm-harness and keeps it running: `send(invocation)` answers its
// reply, `waitForLog(text)` waits until the standard error holds `text`
// (the log goes there), `stderr()` is all of it so far, `close()` ends the
// input and answers the exit code.
export function startHarness(home, args = []) {
  const child = spawn(HARNESS, args, { env: home.env, stdio: ["pipe", "pipe", "pipe"] });
  const waiting = [];
  let pending = "";
  let stderr = "";
  child.stdout.on("data", (d) => {
    pending += d;
    let end;
    while ((end = pending.indexOf("\n")) >= 0) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      if (line) waiting.shift()?.(JSON.parse(line));
    }
  });
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return {
    send(inv) {
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(JSON.stringify(inv) + "\n");
      });
    },
    waitForLog(text, timeoutMs = 60000) {
      return waitFor(() => stderr.includes(text), { timeoutMs, what: JSON.stringify(text) });
    },
    stderr: () => stderr,
    close() {
      child.stdin.end();
      return exited;
    },
  };
}
