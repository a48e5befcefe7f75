// qm-harness: golden replies of the real dispatcher against a scratch home.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { BUILD, freePort, makeHome, runHarness } from "../lib/app.mjs";

/** The dispatcher's command table as the build wrote it. */
const TABLE = JSON.parse(fs.readFileSync(path.join(BUILD, "command-table.json"), "utf8"));

const missing = (cmd, key) => ({
  ok: false,
  error: `invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`,
});
const invalid = (cmd, key, reason) => ({ ok: false, error: `invalid args \`${key}\` for command \`${cmd}\`: ${reason}` });

describe("qm-harness", () => {
  let home;
  let deadApi;
  before(async () => {
    home = makeHome();
    // Nothing listens there: a request fails at once and never leaves the machine.
    deadApi = `http://127.0.0.1:${await freePort()}`;
  });
  after(() => home.remove());

  const harness = (lines) =>
    runHarness(home, lines, ["--api-base", deadApi, "--site-base", deadApi, "--release-base", deadApi]);

  test("every command is recognised; near names are not", async () => {
    // Commands with a required argument name their first required key; the
    // three argument-free local ones answer.
    const withArgs = TABLE.commands
      .map((c) => [c.name, c.args.find((a) => !a.optional)?.key])
      .filter(([, key]) => key !== undefined);
    assert.ok(withArgs.length > 0);
    const { code, replies } = await harness([
      ...withArgs.map(([cmd]) => ({ cmd, args: {} })),
      { cmd: "get_app_config", args: {} },
      { cmd: "detect_kicad" },
      { cmd: "get_debug_bundle", args: {} },
      { cmd: "Get_App_Config", args: {} },
      { cmd: "get_app_config ", args: {} },
      { cmd: "auth_token\t" },
    ]);
    assert.equal(code, 0);
    assert.deepEqual(replies.slice(0, withArgs.length), withArgs.map(([cmd, key]) => missing(cmd, key)));
    const [config, kicad, bundle, ...notFound] = replies.slice(withArgs.length);
    assert.equal(config.ok, true);
    assert.deepEqual(config.value.installed_libraries, []);
    assert.equal(kicad.ok, true, JSON.stringify(kicad));
    assert.equal(bundle.ok, true, JSON.stringify(bundle));
    assert.deepEqual(notFound, [
      { ok: false, error: "Command Get_App_Config not found" },
      { ok: false, error: "Command get_app_config  not found" },
      { ok: false, error: "Command auth_token\t not found" },
    ]);
  });

  test("argument errors, in table order, with extra keys ignored", async () => {
    const { replies } = await harness([
      { cmd: "get_part", args: { lcsc: null } },
      { cmd: "get_part", args: { lcsc: "12" } },
      '{"cmd": "get_part", "args": {"lcsc": 1.5}}',
      '{"cmd": "get_part", "args": {"lcsc": 9223372036854775808}}',
      '{"cmd": "get_part", "args": {"lcsc": -9223372036854775809}}',
      { cmd: "validate_kicad_project", args: ["/tmp"] },
      { cmd: "validate_kicad_project", args: "dir" },
      { cmd: "import_part", args: { lcscId: "C1", scope: 1, symbolText: 2 } },
      { cmd: "get_spec_value_facets", args: { key: "Resistance", specFilters: {} } },
      { cmd: "validate_kicad_project", args: { dir: "/nonexistent/qm", extra: [1, 2], dirr: null } },
    ]);
    assert.deepEqual(replies, [
      invalid("get_part", "lcsc", "invalid type: null, expected i64"),
      invalid("get_part", "lcsc", 'invalid type: string "12", expected i64'),
      invalid("get_part", "lcsc", "invalid type: floating point `1.5`, expected i64"),
      invalid("get_part", "lcsc", "invalid value: integer `9223372036854775808`, expected i64"),
      invalid("get_part", "lcsc", "invalid value: integer `-9223372036854775809`, expected i64"),
      missing("validate_kicad_project", "dir"),
      missing("validate_kicad_project", "dir"),
      invalid("import_part", "scope", "invalid type: integer `1`, expected a string"),
      invalid("get_spec_value_facets", "specFilters", "invalid type: map, expected a sequence"),
      { ok: true, value: { valid: false, project_name: null, has_sym_table: false, has_fp_table: false } },
    ]);
  });

  test("record readers' reasons are wrapped in the argument message", async () => {
    const { replies } = await harness([
      { cmd: "save_app_config", args: { config: {} } },
      { cmd: "save_app_config", args: { config: { installed_libraries: [], auto_update_app: null } } },
      { cmd: "get_categories", args: { specFilters: [{ key: 5 }] } },
      { cmd: "get_config_nothing" },
    ]);
    assert.deepEqual(replies, [
      invalid("save_app_config", "config", "missing field `installed_libraries`"),
      invalid("save_app_config", "config", "invalid type: null, expected a boolean"),
      invalid("get_categories", "specFilters", "invalid type: integer `5`, expected a string"),
      { ok: false, error: "Command get_config_nothing not found" },
    ]);
  });

  test("validate_kicad_project over folders", async () => {
    const root = path.join(home.root, "projects");
    const make = (dir, files = [], folders = []) => {
      const d = path.join(root, dir);
      fs.mkdirSync(d, { recursive: true });
      for (const f of files) fs.writeFileSync(path.join(d, f), "");
      for (const f of folders) fs.mkdirSync(path.join(d, f));
      return d;
    };
    const two = make("two", ["a.kicad_pro", "b.kicad_pro", "sym-lib-table"]);
    const bare = make("bare", [".kicad_pro", "fp-lib-table"]);
    const upper = make("upper", ["Board.KICAD_PRO"], ["sym-lib-table"]);
    const nested = make("nested", [], ["inner.kicad_pro"]);
    const file = path.join(make("file", ["p.kicad_pro"]), "p.kicad_pro");
    const lines = [two, bare, upper, nested, file, path.join(root, "missing"), ""].map((dir) => ({
      cmd: "validate_kicad_project",
      args: { dir },
    }));
    const { replies } = await harness(lines);
    const firstListed = fs.readdirSync(two).find((n) => n.endsWith(".kicad_pro")).replace(".kicad_pro", "");
    const none = { valid: false, project_name: null, has_sym_table: false, has_fp_table: false };
    assert.deepEqual(replies.map((r) => r.value), [
      { valid: true, project_name: firstListed, has_sym_table: true, has_fp_table: false },
      { valid: false, project_name: null, has_sym_table: false, has_fp_table: true },
      { valid: false, project_name: null, has_sym_table: true, has_fp_table: false },
      { valid: true, project_name: "inner", has_sym_table: false, has_fp_table: false },
      none,
      none,
      none,
    ]);
  });

  test("answers stay in order and malformed lines get an answer of their own", async () => {
    const lines = [];
    for (let i = 0; i < 50; i++) lines.push({ cmd: "validate_kicad_project", args: { dir: `/nonexistent/${i}` } });
    lines.splice(10, 0, "not json", "", '{"args": {}}', { cmd: "delete_library", args: { key: 5 } });
    const { replies } = await harness(lines);
    assert.equal(replies.length, 53, "one answer per non-blank line");
    assert.match(replies[10].error, /^harness: the line is not JSON/);
    assert.equal(replies[11].error, 'harness: the line needs a string "cmd"');
    assert.deepEqual(replies[12], invalid("delete_library", "key", "invalid type: integer `5`, expected a string"));
    assert.ok(replies.filter((r) => r.ok).every((r) => r.value.valid === false));
  });

  test("lines nested 100,000 levels deep are refused, and the next line is answered", async () => {
    const deep = (levels, open, close) => open.repeat(levels) + close.repeat(levels);
    const hostile = [
      `{"cmd": "search_parts", "args": ${deep(100000, "[", "]")}}`,
      `{"cmd": "search_parts", "args": {"query": "x", "specFilters": ${deep(100000, "[", "]")}}}`,
      `{"cmd": "save_app_config", "args": {"config": ${deep(100000, '{"a":', "}").replace(/\}+$/, (m) => "1" + m)}}}`,
      `{"cmd": "get_part", "args": ${"[".repeat(100000)}`,
      deep(100000, "[", "]"),
    ];
    const { code, replies } = await harness([...hostile, { cmd: "validate_kicad_project", args: { dir: "/nonexistent/qm" } }]);
    assert.equal(code, 0);
    assert.equal(replies.length, hostile.length + 1);
    for (const reply of replies.slice(0, hostile.length)) {
      assert.deepEqual(reply, { ok: false, error: "harness: the line is not JSON: the value is nested more than 512 levels deep" });
    }
    assert.equal(replies.at(-1).ok, true, JSON.stringify(replies.at(-1)));
  });

  test("only the three address options are accepted", async () => {
    const bad = await runHarness(home, [], ["--verbose"]);
    assert.equal(bad.code, 2);
    assert.match(bad.stderr, /usage: qm-harness/);
    const noValue = await runHarness(home, [], ["--api-base"]);
    assert.equal(noValue.code, 2);
  });
});
