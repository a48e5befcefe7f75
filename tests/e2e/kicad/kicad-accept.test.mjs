// KiCad 9 loads what the page's converters write: runs
// tools/kicad-accept/accept.ts (kicad-cli fp upgrade / sym upgrade over a
// fixed set of part documents). Skipped when KiCad 9 cannot be installed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const SKIPPED = 77;

test("kicad-cli loads every converted footprint and symbol", (t) => {
  // A work folder of its own, so another run at the same time cannot clear it.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qm-kicad-accept-"));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const run = spawnSync("npx", ["tsx", "tools/kicad-accept/accept.ts", "--out", work], {
    cwd: ROOT,
    encoding: "utf8",
    timeout: 540_000,
  });
  if (run.status === SKIPPED) {
    t.skip(run.stdout.trim());
    return;
  }
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
  assert.match(run.stdout, /kicad-accept: KiCad 9\.[\d.]+: (\d+) of \1 documents loaded/);
});
