// The command-line entry point for tests and scripts:
// `npx tsx tools/kicad-text.ts fp|sym|normalize FILE`.

import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { DEMO_KICAD_MOD, demoQmfp, NE555_KICAD_SYM, NE555_NDJSON } from "./fixtures.ts";

const ROOT = resolve(import.meta.dirname, "../../../..");
const dir = mkdtempSync(join(tmpdir(), "kicad-text-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function run(command: string, name: string, content: string) {
  const file = join(dir, name);
  writeFileSync(file, content);
  const r = spawnSync(process.execPath, ["--import", "tsx", join(ROOT, "tools/kicad-text.ts"), command, file], {
    cwd: ROOT,
    encoding: "utf8",
  });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

describe("kicad-text", { timeout: 60_000 }, () => {
  test.each([
    { command: "fp", name: "demo.json", content: JSON.stringify(demoQmfp()), out: DEMO_KICAD_MOD },
    { command: "sym", name: "ne555.ndjson", content: NE555_NDJSON, out: NE555_KICAD_SYM },
    { command: "normalize", name: "x.kicad_mod", content: "(a  (b c)\n\n d)", out: "(a\n\t(b c) d)\n" },
  ])("$command prints the text", ({ command, name, content, out }) => {
    expect(run(command, name, content)).toEqual({ status: 0, stdout: out, stderr: "" });
  });

  test.each([
    { command: "fp", content: "{", message: /^not JSON: / },
    { command: "fp", content: '{"name":1}', message: /^qmfp: doc "name" must be a string, got 1\n$/ },
  ])("$command errors go to standard error with exit code 1", ({ command, content, message }) => {
    const r = run(command, "bad.json", content);
    expect(r.status).toBe(1);
    expect(r.stdout).toBe("");
    expect(r.stderr).toMatch(message);
  });
});
