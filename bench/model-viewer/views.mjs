// What the model-viewer benchmarks share: the generated library and the
// simulator's largest model with the parts that carry it, the in-page timer
// of one 3D view (a click on the 3D tab to the viewer's first frame), and the
// median. BUILD must be set before this module is imported (lib/app.mjs reads
// it when loaded).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fetchStep, startSim } from "../../tests/e2e/lib/sim.mjs";

export const ROOT = path.resolve(import.meta.dirname, "..", "..");
const CACHE = path.join(ROOT, ".cache", "bench", "model-viewer");
/** The generated library's folder, served by the simulator as "qm-bench". */
export const SERVED = path.join(CACHE, "served");

/** Generates the library once (gen-library --parts 3000 --seed 7); answers its manifest. */
export function benchLibrary() {
  fs.mkdirSync(SERVED, { recursive: true });
  const manifestFile = path.join(CACHE, "manifest.json");
  if (!fs.existsSync(manifestFile)) {
    execFileSync(path.join(process.env.BUILD, "gen-library"),
      ["--parts", "3000", "--seed", "7", "--manifest", manifestFile, path.join(SERVED, "qm-bench.sqlite3")]);
  }
  return JSON.parse(fs.readFileSync(manifestFile, "utf8"));
}

/**
 * The simulator's largest STEP model among the packages of the library (a
 * model's solids follow its package), with up to `count` JLCPCB parts that
 * have it. `base` is a running simulator's address; without one, one is
 * started for the look-up.
 */
export async function largestModel(count = 1, base = null) {
  const manifest = benchLibrary();
  const byPackage = new Map();
  for (const p of manifest.parts) {
    if (p.source === "jlc") byPackage.set(p.package, [...(byPackage.get(p.package) ?? []), p]);
  }
  const sim = base ? null : await startSim(SERVED);
  const at = base ?? sim.base;
  try {
    let best = { text: "" };
    for (const [pkg, parts] of byPackage) {
      for (const part of parts) {
        const text = await fetchStep(at, part.lcsc);
        if (text === null) continue;
        if (text.length > best.text.length) best = { pkg, part, text, candidates: parts };
        break;
      }
    }
    if (!best.part) throw new Error("the simulator serves no STEP model for the library's parts");
    const parts = [];
    for (const p of best.candidates) {
      if (parts.length === count) break;
      if ((await fetchStep(at, p.lcsc)) !== null) parts.push(p);
    }
    return { pkg: best.pkg, lcsc: best.part.lcsc, text: best.text, parts, packages: byPackage.size };
  } finally {
    await sim?.stop();
  }
}

/**
 * Page script (a function's text, run without arguments): clicks the detail
 * panel's 3D tab and puts on window.__viewMs the milliseconds until the
 * viewer's first frame (one animation frame after its canvas arrives; the
 * viewer's own first frame was requested before), or the tab's message text
 * when it shows one instead.
 */
export const START_VIEW = `function () {
  window.__viewMs = undefined;
  const tab = [...document.querySelectorAll(".tab-btn")].find((b) => b.textContent.trim() === "3D");
  const t0 = (window.__viewStart = performance.now());
  const seen = new MutationObserver(() => {
    if (document.querySelector(".model-viewer canvas")) {
      seen.disconnect();
      requestAnimationFrame(() => (window.__viewMs = performance.now() - t0));
      window.__canvasAt = performance.now();
      return;
    }
    const message = document.querySelector(".model-frame .model-overlay:not(:has(.spinner))");
    if (message) {
      seen.disconnect();
      window.__viewMs = message.textContent.trim();
    }
  });
  seen.observe(document.body, { childList: true, subtree: true });
  tab.click();
}`;

/** The names of the page's measures of its finished STEP reader and viewer preparations. */
export const READER_PREPARED = "quillmar:step-reader-prepared";
export const VIEWER_PREPARED = "quillmar:step-viewer-prepared";
/** The page's measure of its finished STEP reader preparation, in ms, or null while there is none. */
export const PREPARED_MS = `(performance.getEntriesByName("${READER_PREPARED}")[0]?.duration ?? null)`;
/** The same of the viewer's preparation, which follows the reader's and the preview element's. */
export const VIEWER_PREPARED_MS = `(performance.getEntriesByName("${VIEWER_PREPARED}")[0]?.duration ?? null)`;
/** True once both preparations have finished, else null. */
export const BOTH_PREPARED = `((${PREPARED_MS} !== null && ${VIEWER_PREPARED_MS} !== null) || null)`;

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
export const ms = (x) => `${Math.round(x)} ms`;
