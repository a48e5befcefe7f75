// Corpus parts for the canvas benchmarks, from KiCad 9's libraries: the
// footprint with the most pads, footprints of given pad counts, and the
// non-derived symbol with the most pins (as a library text of its own).
// Needs the corpus of tools/kicad-corpus/fetch.sh.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { CORPUS_SHARE } from "./options.mjs";

const count = (text, re) => (text.match(re) ?? []).length;

/** Every corpus footprint as { name, pads, text }, in library and file order. */
function* footprints() {
  const dir = join(CORPUS_SHARE, "footprints");
  for (const lib of readdirSync(dir).sort()) {
    if (!lib.endsWith(".pretty")) continue;
    for (const f of readdirSync(join(dir, lib)).sort()) {
      const text = readFileSync(join(dir, lib, f), "utf8");
      yield { pads: count(text, /^\s*\(pad\s/gm), name: `${lib}/${f}`, text };
    }
  }
}

export function largestFootprint() {
  let best = { pads: -1 };
  for (const fp of footprints()) if (fp.pads > best.pads) best = fp;
  return best;
}

/** For each wanted pad count, the first footprint whose count is nearest to it. */
export function footprintsWithPads(wanted) {
  const best = wanted.map(() => ({ pads: -Infinity }));
  for (const fp of footprints()) {
    wanted.forEach((n, i) => {
      if (Math.abs(fp.pads - n) < Math.abs(best[i].pads - n)) best[i] = fp;
    });
  }
  return best;
}

export function largestSymbol() {
  let best = { pins: -1 };
  const dir = join(CORPUS_SHARE, "symbols");
  for (const f of readdirSync(dir)) {
    if (!f.endsWith(".kicad_sym")) continue;
    const text = readFileSync(join(dir, f), "utf8");
    const head = text.slice(0, text.indexOf("\t(symbol "));
    const starts = [...text.matchAll(/^\t\(symbol "/gm)].map((m) => m.index);
    starts.forEach((start, i) => {
      const body = text.slice(start, starts[i + 1] ?? text.lastIndexOf(")"));
      if (/^\t\t\(extends /m.test(body)) return;
      const pins = count(body, /^\s*\(pin\s/gm);
      if (pins > best.pins) best = { pins, name: `${f} ${body.split('"')[1]}`, text: `${head}${body})` };
    });
  }
  return best;
}
