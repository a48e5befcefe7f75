// What the benchmark scripts share: an option's value from the command line,
// and where the KiCad 9 corpus of tools/kicad-corpus/fetch.sh lies.
import { join } from "node:path";

const ROOT = join(import.meta.dirname, "..", "..");

/** The corpus's share/kicad folder (footprints, symbols, 3dmodels). */
export const CORPUS_SHARE = join(process.env.KICAD_CORPUS_CACHE ?? join(ROOT, ".cache/kicad-corpus"), "kicad9/usr/share/kicad");

/**
 * The word after `name` on the command line, or `fallback` when the option
 * is not given or has nothing after it.
 * @param {string} name
 * @param {string} fallback
 * @returns {string}
 */
export function optionValue(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}
