// The page's texts module: every entry of its text records is shown
// somewhere on the page and reads as something. The wording of the
// specified texts is pinned where it is formatted (format.test.ts).
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { D, I, LOG, S, T, U } from "../../src/lib/strings.ts";

const SRC = join(import.meta.dirname, "../../src");

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.(ts|svelte)$/.test(e.name) && e.name !== "strings.ts" ? [readFileSync(path, "utf8")] : [];
  });
}
const code = sources(SRC).join("\n");

const records = { T, D, I, S, U, LOG } as const;
const entries = Object.entries(records).flatMap(([record, texts]) =>
  Object.entries(texts).map(([key, value]) => ({ record, key, value: value as unknown })),
);

describe("strings", () => {
  test.each(entries)("$record.$key is used on the page", ({ record, key }) => {
    expect(code).toMatch(new RegExp(`\\b${record}\\.${key}\\b`));
  });

  test.each(entries)("$record.$key is a non-empty text", ({ value }) => {
    // A formatter gets a placeholder for each argument; what it makes must still read as something.
    const text = typeof value === "function" ? (value as (...a: unknown[]) => unknown)(...Array(value.length).fill(1)) : value;
    expect(typeof text).toBe("string");
    expect((text as string).trim()).not.toBe("");
  });
});
