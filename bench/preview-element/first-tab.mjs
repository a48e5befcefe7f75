// The Footprint tab's first picture of a session against later ones, in the
// real window (the built application under an X server, WebKitGTK, driven
// through WebKitWebDriver), by hand, never by a test run. The parts API
// simulator on the build's port serves a generated library; the page
// installs it and searches ("resistor"), then the Footprint tab of one part after
// another is opened, each timed in the page from the click on the tab to:
//   element  the qm-part-preview element is in the page,
//   drawn    the picture is painted and the hint shown,
//   read     a pixel of it has been read back (the picture rasterised),
//   shown    the next animation frame after that (the picture on screen).
// The session's first search is timed too, from typing to its first rows in
// the page and on screen (the search's debounce included). Three sessions:
// "at once" types as soon as the main view is there and opens the first tab
// as soon as the results are there (both while the page's idle preparations
// may still run); "typed later" types only once the preview element's
// preparation has finished (the search's figures without a preparation
// beside them), then opens the first tab at once; "as a person" waits until
// the main view is on screen, types the query one key every --key-ms
// (default 120), looks at the rows for --look-ms (default 600) before it
// clicks the first part and at its detail for as long before the tab, and
// also says how late the page took a key at worst; "settled" types at once and
// first waits until what the page prepares at idle has finished (the
// performance measures of the preview element's, the 3D reader's and the 3D
// viewer's preparation), then --settle more seconds (default 1). Each line
// says which preparations had finished at the first click. `--debug` prints
// every view's phases.
//
//   BUILD=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node bench/preview-element/first-tab.mjs [--views N] [--settle S] [--key-ms MS] [--look-ms MS] [--only at-once|typed-later|as-a-person|settled]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { openFootprintTab, searchFirstRows, typeFirstRows } from "./first-tab-timing.mjs";
import { optionValue } from "../lib/options.mjs";

const VIEWS = Number(optionValue("--views", "6"));
const SETTLE_S = Number(optionValue("--settle", "1"));
const KEY_MS = Number(optionValue("--key-ms", "120"));
const LOOK_MS = Number(optionValue("--look-ms", "600"));
const ONLY = optionValue("--only", "");
const DEBUG = process.argv.includes("--debug");
/** What the page searches for: a word of many of the generated parts. */
const QUERY = "resistor";

const { BUILD, makeHome, sleep } = await import("../../tests/e2e/lib/app.mjs");
const { GEN } = await import("../../tests/e2e/lib/sim.mjs");
const { openWindow, startBuildSim, windowSkipReason } = await import("../../tests/e2e/lib/window.mjs");

const skip = windowSkipReason();
if (skip) {
  console.log(`cannot run: ${skip}`);
  process.exit(1);
}

const CACHE = path.resolve(import.meta.dirname, "..", "..", ".cache", "bench", "preview-tab");
const SERVED = path.join(CACHE, "served");
const MANIFEST = path.join(CACHE, "manifest.json");
if (!fs.existsSync(MANIFEST)) {
  fs.mkdirSync(SERVED, { recursive: true });
  execFileSync(GEN, ["--parts", "400", "--seed", "3", "--manifest", MANIFEST, path.join(SERVED, "qm-tab.sqlite3")]);
}

/** In the page: clicks the Footprint tab and times the phases of its first picture. */
const OPEN_FOOTPRINT = `(${openFootprintTab})().then(arguments[0]);`;
/** In the page: types the query and times the first rows. */
const SEARCH = `(${searchFirstRows})(arguments[0]).then(arguments[1]);`;
/** In the page: types the query key by key and times the first rows. */
const TYPE = `(${typeFirstRows})(arguments[0], arguments[1]).then(arguments[2]);`;

/** The idle preparations the page records as performance measures, by the name this bench prints. */
const PREPARATIONS = {
  "3D reader": "quillmar:step-reader-prepared",
  "3D viewer": "quillmar:step-viewer-prepared",
  preview: "quillmar:part-preview-prepared",
};
const PREPARED = `return Object.fromEntries(Object.entries(${JSON.stringify(PREPARATIONS)})
  .map(([k, n]) => [k, performance.getEntriesByName(n)[0]?.duration ?? null]));`;

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const ms = (x) => `${Math.round(x)} ms`;
const phases = (t) => `element ${ms(t.element)}, drawn ${ms(t.drawn)}, read ${ms(t.read)}, shown ${ms(t.shown)}`;

/**
 * One session; `typeAfter`: the preparation's name to wait for before typing, or null; `settleS`: null to click at once;
 * `person`: type key by key once the main view is on screen, and look before each click.
 */
async function session(name, { typeAfter = null, settleS = null, person = false } = {}) {
  const home = makeHome();
  let s;
  try {
    s = await openWindow(home);
    await s.until(`document.querySelector('.library-card[data-key="qm-tab"] button')`, "the setup view", 60_000);
    await s.click('.library-card[data-key="qm-tab"] button');
    await s.until(`document.querySelector(".search-input")`, "the main view", 120_000);
    if (typeAfter) await s.until(`performance.getEntriesByName("${PREPARATIONS[typeAfter]}").length > 0`, `the ${typeAfter} preparation`, 300_000);
    if (person) await s.painted();
    const search = await (person ? s.session.executeAsync(TYPE, [QUERY, KEY_MS]) : s.session.executeAsync(SEARCH, [QUERY]));
    await s.until(`document.querySelectorAll(".part-row").length > ${VIEWS}`, "the first results", 60_000);
    const look = () => (person && views.length === 0 ? sleep(LOOK_MS) : undefined);
    if (settleS !== null) {
      await s.until(`performance.getEntriesByName("${PREPARATIONS["3D viewer"]}").length > 0`, "the 3D preparation", 300_000);
      await sleep(settleS * 1000);
    }
    const prepared = await s.run(PREPARED);
    const rows = await s.run(`return [...document.querySelectorAll(".part-row")].map((r) => r.querySelector(".part-lcsc")?.textContent);`);
    const views = [];
    for (const pn of rows) {
      await look();
      if (views.length === VIEWS) break;
      const row = `[...document.querySelectorAll(".part-row")].find((r) => r.querySelector(".part-lcsc")?.textContent === ${JSON.stringify(pn)})`;
      await s.run(`${row}.click();`);
      await s.until(`document.querySelector('.detail[aria-busy="false"]')`, "the part's detail");
      const usable = await s.run(`const b = [...document.querySelectorAll(".tab-btn")].find((b) => b.textContent.trim() === "Footprint");
        return !!b && !b.disabled;`);
      if (!usable) continue;
      await look();
      const t = await s.session.executeAsync(OPEN_FOOTPRINT, []);
      if (t.error) throw new Error(`the footprint of ${pn} shows: ${t.error}`);
      if (DEBUG) console.log(`  ${name} ${pn}: ${phases(t)}`);
      views.push(t);
      await s.run(`[...document.querySelectorAll(".tab-btn")].find((b) => b.textContent.trim() === "Details").click();`);
      await s.painted();
    }
    const later = views.slice(1);
    const laterMedian = Object.fromEntries(["element", "drawn", "read", "shown"].map((k) => [k, median(later.map((v) => v[k]))]));
    const done = Object.entries(prepared).map(([k, v]) => `${k} ${v === null ? "not yet" : ms(v)}`).join(", ");
    const keys = person ? ` (from the last key; a key late by ${ms(search.keyLate)} at worst)` : "";
    console.log(`${name} (canvas ${views[0].size}; prepared at the first click: ${done}): first search rows ${ms(search.rows)}, ` +
      `shown ${ms(search.shown)}${keys}; first tab ${phases(views[0])}; later tabs (${later.length}) median ${phases(laterMedian)}`);
  } finally {
    await s?.close();
    home.remove();
  }
}

const sim = await startBuildSim(SERVED);
try {
  console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}; build ${BUILD}`);
  if (!ONLY || ONLY === "at-once") await session("at once");
  if (!ONLY || ONLY === "typed-later") await session("typed later", { typeAfter: "preview" });
  if (!ONLY || ONLY === "as-a-person") await session("as a person", { person: true });
  if (!ONLY || ONLY === "settled") await session("settled", { settleS: SETTLE_S });
} finally {
  await sim.stop();
}
