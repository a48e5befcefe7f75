// The real executable under X: the start line opens its log file, its window
// has the specified title and sizes, it ends by its pid, and a second start
// rotates the first run's log.
import { test } from "node:test";
import assert from "node:assert/strict";

import { findWindow, makeHome, readLog, rotatedLogs, startApp, stopPid, waitFor } from "./lib/app.mjs";

const START_LINE =
  /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z {2}INFO quillmar_parts_lib: quillmar-parts started version="0\.3\.0" os="linux" arch="[^"]+" libraries="" log_dir=/;

test("window, start line, rotation on a second start", async (t) => {
  const home = makeHome();
  t.after(() => home.remove());

  const first = startApp(home);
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
  t.after(() => stopPid(second.pid));
  await waitFor(() => findWindow(second.pid), { what: "the second window" });
  await waitFor(() => START_LINE.test(readLog(home)), { what: "the second start line" });
  assert.equal(rotatedLogs(home).length, 1, "exactly one rotated log");
  await stopPid(second.pid);
});

test("a window that cannot be opened is a panic, not a silent exit", async (t) => {
  const home = makeHome();
  t.after(() => home.remove());
  home.env.DISPLAY = ":9999";
  delete home.env.WAYLAND_DISPLAY;
  const app = startApp(home);
  const { code, signal } = await app.exited;
  assert.ok(signal === "SIGABRT" || code !== 0, `ended with code ${code} signal ${signal}`);
  assert.match(app.output.stdout + app.output.stderr, /the application cannot be run/);
});
