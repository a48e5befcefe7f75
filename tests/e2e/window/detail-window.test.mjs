// From a search result to a part in KiCad, in the real window: WebKitWebDriver
// drives the test build (its "--automation" switch) against the parts API
// simulator. Install a library → search → select a part with a model → the
// Symbol and Footprint tabs draw it and the layer switch hides the copper →
// the 3D tab shows the model → a fresh KiCad project chosen through the test
// build's folder-dialog seam → "Add to Project" → the project holds the symbol
// library, the footprint, the STEP model and both tables, and KiCad's
// kicad-cli loads the symbol and the footprint; then the same into the global
// libraries of the home's own KiCad installation (a program folder and
// KiCad's configuration folder with its two empty global tables). Screenshots of each tab go
// to test-results/detail-window/.
//
// Needs a loopback test build (see lib/window.mjs) and kicad-cli for the last
// check (tools/kicad-corpus/fetch.sh cli); skips and says why otherwise.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { BUILD, makeHome } from "../lib/app.mjs";
import { openWindow, serveLibraryWithModel, windowSkipReason } from "../lib/window.mjs";

const SHOTS = path.resolve(import.meta.dirname, "..", "..", "..", "test-results", "detail-window");
const IMPORT_PROGRAM = path.join(BUILD, "quillmar-import");
const KICAD_CLI = spawnSync("sh", ["-c", "command -v kicad-cli"], { encoding: "utf8" }).stdout.trim();

const skip = windowSkipReason([[IMPORT_PROGRAM, "the import program"]])
  ?? (KICAD_CLI ? null : "kicad-cli is missing (tools/kicad-corpus/fetch.sh cli)");

let home, sim, s, part;

before(async () => {
  if (skip) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  home = makeHome();
  // A KiCad 9.0 installation of the home's own: a program folder and a configuration folder.
  fs.mkdirSync(path.join(home.root, "programs/KiCad"), { recursive: true });
  // KiCad's own global tables, as it writes them on first start.
  const kicadConfig = path.join(home.env.XDG_CONFIG_HOME, "kicad/9.0");
  fs.mkdirSync(kicadConfig, { recursive: true });
  fs.writeFileSync(path.join(kicadConfig, "sym-lib-table"), "(sym_lib_table\n  (version 7)\n)\n");
  fs.writeFileSync(path.join(kicadConfig, "fp-lib-table"), "(fp_lib_table\n  (version 7)\n)\n");
  home.env.ProgramFiles = path.join(home.root, "programs");
  ({ sim, part } = await serveLibraryWithModel(home, "qm-catalog", 400));
  s = await openWindow(home);
});

after(async () => {
  await s?.close();
  await sim?.stop();
  home?.remove();
});

const shot = (name) => s.screenshot(path.join(SHOTS, `${name}.png`));
const clickTab = (name) => s.run(`[...document.querySelectorAll(".tab-btn")].find((b) => b.textContent.trim() === ${JSON.stringify(name)}).click();`);

/** Waits for the preview element's picture; answers the count of pad-copper pixels in its canvas. */
async function previewPicture(kind) {
  await s.until(`document.querySelector('qm-part-preview[kind="${kind}"]')?.shadowRoot?.querySelector(".box canvas")
    && document.querySelector("qm-part-preview").shadowRoot.querySelector(".hint").style.visibility === "visible"`, `the ${kind} picture`);
  await s.painted();
  return s.run(`const c = document.querySelector("qm-part-preview").shadowRoot.querySelector(".box canvas");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let copper = 0, drawn = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - 200) < 12 && Math.abs(d[i + 1] - 52) < 12 && Math.abs(d[i + 2] - 52) < 12) copper++;
      if (d[i] + d[i + 1] + d[i + 2] > 150) drawn++;
    }
    return { copper, drawn };`);
}

/** Runs "Add to …" and answers the message once it has come. */
async function importNow() {
  await s.click(".import-btn");
  return s.until(`!document.querySelector(".import-btn").disabled && document.querySelector(".import-msg")
    && { text: document.querySelector(".import-msg").innerText, success: document.querySelector(".import-msg").classList.contains("import-success") }`,
  "the import message", 120_000);
}

/** kicad-cli loads the library: `kind` "sym" for a .kicad_sym file, "fp" for a .pretty folder. */
function kicadLoads(kind, file) {
  const out = fs.mkdtempSync(path.join(home.root, "kicad-check-"));
  const run = spawnSync(KICAD_CLI, [kind, "upgrade", "--force", "-o", path.join(out, path.basename(file)), file],
    { encoding: "utf8", env: { ...home.env } });
  assert.equal(run.status, 0, `kicad-cli ${kind} upgrade ${file}: ${run.stdout}${run.stderr}`);
}

test("install, search, select, look at every tab, import into a project and into the global libraries", { skip: skip ?? false }, async () => {
  await s.until(`document.querySelector('.library-card[data-key="qm-catalog"] button')`, "the setup view");
  await s.click('.library-card[data-key="qm-catalog"] button');
  await s.until(`document.querySelector(".search-input")`, "the main view", 120_000);
  assert.equal(await s.run(`return document.querySelector(".detail-empty")?.textContent;`), "Select a part to see details");

  await s.type(".search-input", part.mfr);
  const row = `[...document.querySelectorAll(".part-row")].find((r) => r.querySelector(".part-lcsc")?.textContent === ${JSON.stringify(part.source_pn)})`;
  await s.until(row, `the row of ${part.source_pn}`);
  await s.run(`${row}.click();`);
  await s.until(`document.querySelector('.detail[aria-busy="false"]')`, "the part's detail");
  assert.equal(await s.run(`return document.querySelector(".detail-title").textContent;`), part.mfr);
  assert.deepEqual(await s.run(`return [...document.querySelectorAll(".tab-btn")].map((b) => [b.textContent.trim(), b.disabled]);`),
    [["Details", false], ["Symbol", false], ["Footprint", false], ["3D", false]]);
  await shot("details");

  // Symbol and Footprint: the element draws the converted text.
  assert.equal(await s.run(`return !!customElements.get("qm-part-preview");`), true, "the page loaded the element's script");
  await clickTab("Symbol");
  await s.until(`document.querySelector('qm-part-preview[kind="sym"]')`, "the symbol element");
  assert.match(await s.run(`return document.querySelector("qm-part-preview").textContent;`), /^\(kicad_symbol_lib/);
  assert.ok((await previewPicture("sym")).drawn > 100, "the symbol is drawn");
  await shot("symbol");
  await clickTab("Footprint");
  await s.until(`document.querySelector('qm-part-preview[kind="fp"]')`, "the footprint element");
  assert.match(await s.run(`return document.querySelector("qm-part-preview").textContent;`), /^\(footprint /);
  // Paste and mask are stacked over the copper as KiCad stacks them; with
  // those two layers off (once the picture and its panel are there) the
  // pads show their copper's own red.
  await previewPicture("fp");
  await s.run(`for (const layer of ["F.Paste", "F.Mask"]) {
    const row = document.querySelector("qm-part-preview").shadowRoot.querySelector(\`.qm-layer-row[data-layer="\${layer}"]\`);
    if (row?.getAttribute("aria-checked") !== "false") row?.click();
  }`);
  const shown = await previewPicture("fp");
  assert.ok(shown.copper > 50, `pad copper is drawn (${shown.copper} pixels)`);
  await shot("footprint");
  await s.run(`document.querySelector("qm-part-preview").shadowRoot.querySelector('.qm-layer-row[data-layer="F.Cu"]').click();`);
  assert.equal(await s.run(`return document.querySelector("qm-part-preview").shadowRoot.querySelector('.qm-layer-row[data-layer="F.Cu"]').getAttribute("aria-checked");`), "false");
  await s.painted();
  const hidden = await previewPicture("fp");
  assert.ok(hidden.copper < shown.copper / 10, `the copper is hidden (${shown.copper} → ${hidden.copper} pixels)`);
  await shot("footprint-copper-hidden");

  // 3D: the model mounts.
  await clickTab("3D");
  const model = await s.until(`document.querySelector(".model-viewer canvas") ? "mounted" : document.querySelector(".model-frame .model-overlay:not(:has(.spinner))")?.textContent`,
    "the 3D viewer or its message", 120_000);
  assert.equal(model, "mounted");
  await shot("model");

  // A fresh KiCad project, chosen through the dialog seam.
  await clickTab("Details");
  const project = path.join(home.env.HOME, "boards", "timer");
  fs.mkdirSync(project, { recursive: true });
  fs.writeFileSync(path.join(project, "timer.kicad_pro"), "{}\n");
  await s.run(`[...document.querySelectorAll(".scope-btn")].find((b) => b.textContent === "Project").click();`);
  assert.equal(await s.run(`return document.querySelector(".import-btn").disabled;`), true);
  // A cancelled dialog changes nothing; then the dialog answers the project.
  await s.session.call("plugin", "dev.answerDialog", { path: null });
  await s.click(".select-project-btn");
  await s.painted();
  assert.equal(await s.run(`return !!document.querySelector(".project-label") || !!document.querySelector(".import-msg");`), false);
  assert.deepEqual(await s.session.call("plugin", "dev.answerDialog", { path: project }), { ok: true, value: null });
  await s.click(".select-project-btn");
  assert.equal(await s.until(`document.querySelector(".project-label")?.textContent`, "the chosen project"), "timer");
  const done = await importNow();
  await shot("imported-project");
  assert.equal(done.success, true, done.text);
  assert.match(done.text, /^Imported /);
  const libs = path.join(project, "libs");
  const footprints = fs.readdirSync(path.join(libs, "quillmar-parts.pretty"));
  assert.equal(footprints.length, 1);
  assert.ok(fs.readFileSync(path.join(libs, "quillmar-parts.3dshapes", footprints[0].replace(/\.kicad_mod$/, ".step")), "utf8").startsWith("ISO-10303-21;"));
  assert.match(fs.readFileSync(path.join(project, "sym-lib-table"), "utf8"), /\(name "quillmar-parts"\)/);
  assert.match(fs.readFileSync(path.join(project, "fp-lib-table"), "utf8"), /quillmar-parts\.pretty/);
  kicadLoads("sym", path.join(libs, "quillmar-parts.kicad_sym"));
  kicadLoads("fp", path.join(libs, "quillmar-parts.pretty"));
  const config = JSON.parse(fs.readFileSync(path.join(home.dataDir, "config.json"), "utf8"));
  assert.deepEqual(config.recent_projects, [project]);

  // The same part into the global libraries.
  await s.run(`[...document.querySelectorAll(".scope-btn")].find((b) => b.textContent === "Global Library").click();`);
  const global = await importNow();
  await shot("imported-global");
  assert.equal(global.success, true, global.text);
  assert.match(global.text, /^Imported /);
  const kicad = (await s.session.call("invoke", "detect_kicad", {})).value;
  const globalLib = path.join(kicad.lib_dir, "quillmar-parts");
  const found = (dir, test) => fs.readdirSync(dir, { recursive: true }).map(String).filter(test).map((f) => path.join(dir, f));
  const [symbolLib] = found(globalLib, (f) => f.endsWith(".kicad_sym"));
  const [footprintLib] = found(globalLib, (f) => f.endsWith(".pretty"));
  assert.ok(symbolLib && footprintLib, `global libraries in ${globalLib}: ${fs.readdirSync(globalLib, { recursive: true }).join(", ")}`);
  assert.equal(found(globalLib, (f) => f.endsWith(".step")).length, 1);
  for (const table of ["sym-lib-table", "fp-lib-table"]) {
    assert.match(fs.readFileSync(path.join(kicad.config_dir, table), "utf8"), /quillmar-parts/, table);
  }
  kicadLoads("sym", symbolLib);
  kicadLoads("fp", footprintLib);
});
