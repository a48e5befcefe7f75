// The real executable under X: the start line opens its log file, its window
// has its title and sizes, it ends by its pid or by closing its
// window, a second start (or a restart) rotates the first run's log.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  childPids,
  cleanups,
  findWindow,
  findWindows,
  makeHome,
  readLog,
  rotatedLogs,
  startApp,
  startSession,
  stopPid,
  waitFor,
} from "../lib/app.mjs";

const START_LINE =
  /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z {2}INFO quillmar_parts_lib: quillmar-parts started version="0\.3\.0" os="linux" arch="[^"]+" libraries="" log_dir=/;

test("window, start line, rotation on a second start", async (t) => {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());

  const first = startApp(home);
  cleanup(() => stopPid(first.pid));
  const window = await waitFor(() => findWindow(first.pid), { what: "the window" });
  assert.equal(window.width, 1200);
  assert.equal(window.height, 800);
  assert.equal(window.minWidth, 800);
  assert.equal(window.minHeight, 600);

  const log = await waitFor(() => readLog(home), { what: "the log file" });
  assert.match(log.split("\n")[0], START_LINE);
  assert.ok(log.split("\n")[0].endsWith(home.logDir), "the start line names the log folder");

  await stopPid(first.pid);
  assert.deepEqual(rotatedLogs(home), []);

  const second = startApp(home);
  cleanup(() => stopPid(second.pid));
  await waitFor(() => findWindow(second.pid), { what: "the second window" });
  await waitFor(() => START_LINE.test(readLog(home)), { what: "the second start line" });
  assert.equal(rotatedLogs(home).length, 1, "exactly one rotated log");
  await stopPid(second.pid);
});

test("a window that cannot be opened is a panic, not a silent exit", async (t) => {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());
  home.env.DISPLAY = ":9999";
  delete home.env.WAYLAND_DISPLAY;
  const app = startApp(home);
  const { code, signal } = await app.exited;
  assert.ok(signal === "SIGABRT" || code !== 0, `ended with code ${code} signal ${signal}`);
  assert.match(app.output.stdout + app.output.stderr, /the application cannot be run/);
});

test("closing the window ends the process", async (t) => {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());
  const s = await startSession(home);
  cleanup(() => s.close());
  await waitFor(() => findWindow(s.appPid), { what: "the window" });
  await s.closeWindow().catch(() => {});
  await waitFor(() => !fs.existsSync(`/proc/${s.appPid}`) || !findWindow(s.appPid), { what: "the window to go" });
  await waitFor(() => !childPids(s.driver.pid).includes(s.appPid) || !fs.existsSync(`/proc/${s.appPid}/exe`), {
    what: "the process to end",
  });
});

test("a restart starts a new process, which rotates the log", async (t) => {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());
  const s = await startSession(home);
  cleanup(() => s.close());
  const oldPid = s.appPid;
  await waitFor(() => START_LINE.test(readLog(home)), { what: "the first start line" });
  const answer = await s.call("plugin", "process.relaunch", {}).catch((e) => ({ failed: String(e) }));
  // The answer may or may not get out before the window goes.
  assert.ok(!answer.failed || /session|window|closed/i.test(answer.failed), JSON.stringify(answer));
  const fresh = await waitFor(
    () => findWindows("Quillmar Parts").find((w) => w.pid && w.pid !== oldPid && findWindow(w.pid)),
    { what: "the restarted window" },
  );
  cleanup(() => stopPid(fresh.pid));
  await waitFor(() => rotatedLogs(home).length === 1 && START_LINE.test(readLog(home)), {
    what: "the second start line",
  });
  await waitFor(() => !fs.existsSync(`/proc/${oldPid}`) || !findWindow(oldPid), { what: "the old window to go" });
  await s.close();
});

test("what the state load reports reaches the standard output only", async (t) => {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());
  fs.mkdirSync(home.dataDir, { recursive: true });
  const config = { installed_libraries: ["ghost-library"] };
  fs.writeFileSync(path.join(home.dataDir, "config.json"), JSON.stringify(config));

  const app = startApp(home);
  cleanup(() => stopPid(app.pid));
  await waitFor(() => findWindow(app.pid), { what: "the window" });
  const log = await waitFor(() => readLog(home), { what: "the log file" });
  const first = log.split("\n")[0];
  assert.match(first, /quillmar-parts started .*libraries="ghost-library"/);
  assert.match(app.output.stdout, /WARN quillmar_parts_lib::state: installed library file missing/);
  assert.doesNotMatch(log, /installed library file missing/);
});
