// A part's road from the parts API to a KiCad project, end to end: the
// simulator serves a generated library and the part's details and STEP
// model; qm-harness installs the library, finds a part with a model and
// fetches its details; the page's own import preparation converts them; and
// `import_part` runs the real quillmar-import into a fresh project of a fake
// KiCad installation. When KiCad's kicad-cli is on the machine (see
// tools/kicad-corpus/fetch.sh cli), it loads the imported files.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { BUILD, HARNESS, makeHome, runHarness } from "../lib/app.mjs";
import { GEN, SIM, generateLibrary, missing, startSim } from "../lib/sim.mjs";

const ROOT = path.resolve(import.meta.dirname, "../../..");
const TSX = path.join(ROOT, "node_modules/.bin/tsx");
const PREPARE = path.join(import.meta.dirname, "../lib/prepare-import.ts");
const IMPORT_PROGRAM = path.join(BUILD, "quillmar-import");
const KEY = "qm-import-test";

function search(query) {
  return {
    query, library: null, minStock: null, limit: 100, offset: 0, sort: null,
    manufacturer: null, category: null, subcategory: null, package: null, specFilters: [],
  };
}

function kicadCli() {
  const found = spawnSync("sh", ["-c", "command -v kicad-cli"], { encoding: "utf8" });
  return found.status === 0 ? found.stdout.trim() : null;
}

describe("part import end to end", () => {
  const skip = missing(SIM, GEN, HARNESS, IMPORT_PROGRAM, TSX) ?? false;
  let libraries;
  let sim;
  let home;
  before(async () => {
    if (skip) return;
    libraries = fs.mkdtempSync(path.join(process.env.TMPDIR ?? "/tmp", "qm-e2e-import-"));
    await generateLibrary(path.join(libraries, `${KEY}.sqlite3`), { parts: 3000, seed: 7 });
    sim = await startSim(libraries);
    home = makeHome();
    // A KiCad installation of the home's own: program folder and version 9.0.
    fs.mkdirSync(path.join(home.root, "programs/KiCad"), { recursive: true });
    fs.mkdirSync(path.join(home.env.XDG_CONFIG_HOME, "kicad/9.0"), { recursive: true });
    home.env.ProgramFiles = path.join(home.root, "programs");
  });
  after(async () => {
    if (sim) await sim.stop();
    if (home) home.remove();
    if (libraries) fs.rmSync(libraries, { recursive: true, force: true });
  });

  test("a part with its model goes into a project", { skip }, async () => {
    const options = ["--api-base", sim.base, "--site-base", sim.base, "--release-base", sim.base];
    const setup = await runHarness(
      home,
      [{ cmd: "download_library", args: { key: KEY } }, { cmd: "search_parts", args: search("0603") },
       { cmd: "detect_kicad", args: {} }],
      options,
    );
    const [downloaded, found, kicad] = setup.replies;
    assert.deepEqual(downloaded, { ok: true, value: null }, setup.stderr.slice(-2000));
    assert.equal(found.ok, true, JSON.stringify(found));
    assert.equal(kicad.ok, true);
    assert.equal(kicad.value.version, "9.0");
    const part = found.value.find((p) => p.has_model && (p.source ?? "jlc") === "jlc");
    assert.ok(part, "a searched part has a 3D model");

    const detailRun = await runHarness(
      home,
      [{ cmd: "get_part_detail", args: { lcsc: part.lcsc, source: "jlc", sourcePn: null } },
       { cmd: "get_app_config", args: {} }],
      options,
    );
    const [detail, config] = detailRun.replies;
    assert.equal(detail.ok, true, JSON.stringify(detail));
    assert.equal(detail.value.has_model, true);

    const prepared = spawnSync(TSX, [PREPARE], {
      input: JSON.stringify({ part, detail: detail.value, config: config.value }),
      encoding: "utf8",
    });
    assert.equal(prepared.status, 0, prepared.stderr);
    const payload = JSON.parse(prepared.stdout);

    const project = path.join(home.env.HOME, "board");
    fs.mkdirSync(project);
    fs.writeFileSync(path.join(project, "board.kicad_pro"), "{}\n");
    const importRun = await runHarness(
      home,
      [{ cmd: "validate_kicad_project", args: { dir: project } },
       { cmd: "import_part", args: { lcscId: `C${part.lcsc}`, scope: "project", projectDir: project,
         symbolText: payload.symbolText, symbolName: payload.symbolName,
         footprintText: payload.footprintText, footprintName: payload.footprintName, hasModel: true } }],
      options,
    );
    const [validated, imported] = importRun.replies;
    assert.deepEqual(validated.value, { valid: true, project_name: "board", has_sym_table: false, has_fp_table: false });
    assert.equal(imported.ok, true, JSON.stringify(imported));
    assert.equal(imported.value.success, true, imported.value.message);
    assert.equal(
      imported.value.message,
      `Imported C${part.lcsc} \u2014 symbol: ${payload.symbolName}, footprint: ${payload.footprintName}\n` +
        "Reopen the project in KiCad to load its new libraries",
    );
    assert.ok(sim.requests().some((l) => l.includes(`/step/${part.lcsc}`)), "the model was fetched");

    const libs = path.join(project, "libs");
    const footprintFile = path.join(libs, "quillmar-parts.pretty", `${payload.footprintName}.kicad_mod`);
    const modelFile = path.join(libs, "quillmar-parts.3dshapes", `${payload.footprintName}.step`);
    assert.ok(fs.readFileSync(modelFile, "utf8").startsWith("ISO-10303-21;"));
    assert.match(fs.readFileSync(footprintFile, "utf8"), /\(model "\$\{KIPRJMOD\}\/libs\/quillmar-parts\.3dshapes\//);
    assert.match(fs.readFileSync(path.join(project, "sym-lib-table"), "utf8"), /\(name "quillmar-parts"\)/);
    assert.match(fs.readFileSync(path.join(project, "fp-lib-table"), "utf8"), /quillmar-parts\.pretty/);
    const leftovers = fs.readdirSync(home.env.TMPDIR).filter((n) => n.startsWith(".tmp"));
    assert.deepEqual(leftovers, [], "the import's temporary folder is gone");

    const cli = kicadCli();
    if (cli) {
      const out = path.join(home.env.HOME, "kicad-check");
      fs.mkdirSync(out);
      for (const [kind, file] of [["fp", path.join(libs, "quillmar-parts.pretty")],
                                  ["sym", path.join(libs, "quillmar-parts.kicad_sym")]]) {
        const run = spawnSync(cli, [kind, "upgrade", "--force", "-o", path.join(out, kind + path.extname(file)), file],
                              { encoding: "utf8", env: { ...home.env, HOME: home.env.HOME } });
        assert.equal(run.status, 0, `kicad-cli ${kind} upgrade: ${run.stdout}${run.stderr}`);
      }
    }
  });
});
