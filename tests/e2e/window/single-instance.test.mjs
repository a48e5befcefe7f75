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

test("a data folder that cannot be locked is never run unlocked", async (t) => {
  const home = makeHome();
  const cleanup = cleanups(t);
  cleanup(() => home.remove());
  // A folder where the lock file belongs: neither can take the lock.
  fs.mkdirSync(path.join(home.dataDir, ".instance.lock"), { recursive: true });
  const config = path.join(home.dataDir, "config.json");
  const record = JSON.stringify({ installed_libraries: ["kept"], library_versions: { kept: "2026-01-01" } });
  fs.writeFileSync(config, record);
  const names = () => fs.readdirSync(home.dataDir).sort();
  const before = names();
  const why = String.raw`Is a directory \(os error 21\): .*/\.instance\.lock`;

  const harness = await runHarness(home, [{ cmd: "get_app_config" }]);
  assert.equal(harness.code, 1, harness.stderr);
  assert.deepEqual(harness.replies, []);
  assert.match(harness.stderr, new RegExp(`qm-harness: the data folder .* cannot be locked \\(${why}\\)`));
  // No descriptor left for the lock file once the harness has its own four.
  const starved = makeHome();
  cleanup(() => starved.remove());
  const short = await runHarness(starved, [{ cmd: "get_app_config" }], [], { openFiles: 4 });
  assert.equal(short.code, 1, short.stderr);
  assert.deepEqual(short.replies, []);
  assert.match(short.stderr, /qm-harness: the data folder .* cannot be locked \(Too many open files \(os error 24\): /);

  const app = startApp(home);
  cleanup(() => stopPid(app.pid));
  const ended = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r(null), 20000))]);
  assert.deepEqual(ended, { code: 1, signal: null }, app.output.stdout + app.output.stderr);
  assert.match(
    app.output.stderr,
    new RegExp(`Quillmar Parts cannot start: its data folder .* cannot be locked against a second copy \\(${why}\\)`),
  );
  assert.equal(findWindow(app.pid), null);
  assert.equal(fs.readFileSync(config, "utf8"), record, "config.json untouched");
  assert.deepEqual(names(), before, "nothing made in the data folder");
});
