import { describe, expect, test } from "vitest";
import { formatLibraryDate, switchValue } from "../../src/lib/settings/settingsState.svelte.ts";
import type { AppConfig } from "../../src/lib/api/types.ts";

describe("library card dates", () => {
  test.each([
    { text: "", want: "Unknown" },
    { text: "2024-05-01", want: "May 1, 2024" },
    { text: "2026-11-30T23:30:00Z", want: "Nov 30, 2026" },
    { text: "last week", want: "last week" },
  ])("$text → $want", ({ text, want }) => {
    expect(formatLibraryDate(text, "Unknown").replace(/\u202f/g, " ")).toBe(want);
  });
});

describe("switch values", () => {
  test("absent keys: updates off, sourcing fields on; present keys as saved", () => {
    const keys = ["auto_update_app", "auto_update_db", "import_link_mouser", "import_link_digikey", "import_field_lcsc"] as const;
    expect(keys.map((k) => switchValue({} as AppConfig, k))).toEqual([false, false, true, true, true]);
    expect(keys.map((k) => switchValue(null, k))).toEqual([false, false, true, true, true]);
    const saved = { auto_update_app: true, import_field_lcsc: false } as unknown as AppConfig;
    expect(keys.map((k) => switchValue(saved, k))).toEqual([true, false, true, true, false]);
  });
});
