// Locates the real KiCad files that tools/kicad-corpus/fetch.sh unpacks,
// fetching them first when they are missing and the fetch can run. Tests use
// `corpus()` and skip with `corpusMissing` as the reason when it is null.
//
// KICAD_CORPUS=full runs every file; otherwise a fixed sample.
// KICAD_CORPUS=off skips the corpus tests without trying to fetch.

import { execFileSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";

const ROOT = resolve(import.meta.dirname, "../../..");
const FETCH = join(ROOT, "tools/kicad-corpus/fetch.sh");

export const fullCorpus = process.env.KICAD_CORPUS === "full";

export interface Corpus {
  /** Unpacked KiCad 9 share folder: …/usr/share/kicad */
  kicad9: string;
  /** Unpacked KiCad 6 share folder */
  kicad6: string;
}

export let corpusMissing = "";

function locate(): Corpus | null {
  if (process.env.KICAD_CORPUS === "off") {
    corpusMissing = "KiCad corpus skipped (KICAD_CORPUS=off)";
    return null;
  }
  let cache = process.env.KICAD_CORPUS_CACHE ?? join(ROOT, ".cache/kicad-corpus");
  const share = (c: string, v: string) => join(c, v, "usr/share/kicad");
  // The markers fetch.sh leaves once a package is unpacked completely.
  const markers = ["kicad9/.kicad-footprints.done", "kicad9/.kicad-symbols.done", "kicad6/.kicad-footprints.done"];
  if (!markers.every((m) => existsSync(join(cache, m)))) {
    try {
      const out = execFileSync("bash", [FETCH, "corpus"], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "pipe"],
        timeout: 600_000,
      });
      cache = out.trim().split("\n").pop() ?? cache;
    } catch (e) {
      corpusMissing = `KiCad corpus not available (tools/kicad-corpus/fetch.sh failed: ${
        (e as { stderr?: string }).stderr?.trim().split("\n").pop() ?? String(e)
      })`;
      return null;
    }
  }
  return { kicad9: share(cache, "kicad9"), kicad6: share(cache, "kicad6") };
}

let located: Corpus | null | undefined;

export function corpus(): Corpus | null {
  if (located === undefined) located = locate();
  return located;
}

/** Every footprint file below `footprints`, in sorted order. */
export function footprintFiles(share: string): string[] {
  const dir = join(share, "footprints");
  const files: string[] = [];
  for (const lib of readdirSync(dir).sort()) {
    if (!lib.endsWith(".pretty")) continue;
    for (const f of readdirSync(join(dir, lib)).sort()) {
      if (f.endsWith(".kicad_mod")) files.push(join(dir, lib, f));
    }
  }
  return files;
}

/** Every symbol library file, in sorted order. */
export function symbolFiles(share: string): string[] {
  const dir = join(share, "symbols");
  return readdirSync(dir)
    .filter((f) => f.endsWith(".kicad_sym"))
    .sort()
    .map((f) => join(dir, f));
}

/** Every `step`-th item, the whole list when the full corpus is asked for. */
export function sample<T>(items: T[], step: number): T[] {
  return fullCorpus ? items : items.filter((_, i) => i % step === 0);
}
