// One process per data folder: a second launch on the same home shows the
// first window and ends, leaving one process with one window; the harness
// refuses a folder the application holds; another home is another process.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { cleanups, findWindow, findWindows, makeHome, runHarness, startApp, stopPid, waitFor } from "../lib/app.mjs";

test("a second launch on one home leaves one process with one window", async (t) => {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());

  const first = startApp(home);
  cleanup(() => stopPid(first.pid));
  await waitFor(() => findWindow(first.pid), { what: "the first window" });
  const config = path.join(home.dataDir, "config.json");
  const before = fs.existsSync(config) ? fs.readFileSync(config, "utf8") : null;

  const second = startApp(home);
  cleanup(() => stopPid(second.pid));
  const ended = await Promise.race([second.exited, new Promise((r) => setTimeout(() => r(null), 20000))]);
  assert.deepEqual(ended, { code: 0, signal: null }, second.output.stdout + second.output.stderr);
  assert.equal(findWindow(second.pid), null);
  assert.ok(fs.existsSync(`/proc/${first.pid}`), "the first process still runs");
  // The toolkit's hidden leader window carries the title too: count owners.
  const owners = new Set(findWindows("Quillmar Parts").map((w) => w.pid));
  assert.deepEqual([...owners], [first.pid], "only the first process has a window");
  assert.ok(findWindow(first.pid), "its window is still there");

  const harness = await runHarness(home, [{ cmd: "get_app_config" }]);
  assert.equal(harness.code, 1);
  assert.deepEqual(harness.replies, []);
  assert.match(harness.stderr, /qm-harness: the data folder .* is in use by another process/);
  const after = fs.existsSync(config) ? fs.readFileSync(config, "utf8") : null;
  assert.equal(after, before, "config.json untouched");
});

test("processes on different homes never see each other", async (t) => {
  const a = makeHome();
  const b = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => a.remove());
  cleanup(() => b.remove());
  const first = startApp(a);
  cleanup(() => stopPid(first.pid));
  const second = startApp(b);
  cleanup(() => stopPid(second.pid));
  await waitFor(() => findWindow(first.pid) && findWindow(second.pid), { what: "both windows" });
  await stopPid(first.pid);
  // Once the holder has gone, the folder is free again.
  const harness = await runHarness(a, [{ cmd: "get_app_config" }]);
  assert.equal(harness.code, 0, harness.stderr);
  assert.equal(harness.replies[0].ok, true);
});
