import { describe, expect, test } from "vitest";
import type { AppConfig, Part, PartDetail } from "../../../src/lib/api/types.ts";
import { DetailState } from "../../../src/lib/detail/detailState.svelte.ts";
import { ImportState, projectLabel } from "../../../src/lib/import/importState.svelte.ts";
import { demoQmfp, NE555_NDJSON } from "../kicad/fixtures.ts";

const mkPart = (over: Partial<Part> = {}): Part => ({
  lcsc: 2040, category: "C", subcategory: "S", mfr: "NE555DR", package: "SOIC-8", joints: 8, manufacturer: "TI",
  description: "timer", datasheet: "https://example.com/ne555.pdf", stock: 10, unit_price: 0.1, basic: false,
  preferred: false, has_cad: true, has_model: false, source: "jlc", source_pn: "C2040", ...over,
});
const CAD: PartDetail = { symbol_ndjson: NE555_NDJSON, footprint_qmfp: JSON.stringify(demoQmfp()), has_model: true, offers: [] };
const CONFIG = { recent_projects: [], import_link_mouser: false, import_link_digikey: false, import_field_lcsc: true } as unknown as AppConfig;

/** The section over a fake back end; `detail` answers get_part_detail (a text rejects). */
function setup(opts: { detail?: PartDetail | string; answer?: unknown; projects?: string[] } = {}) {
  const calls: Array<{ cmd: string; args: unknown[] }> = [];
  const record = (cmd: string, fn: (...a: never[]) => unknown) => (...args: never[]) => {
    calls.push({ cmd, args });
    return Promise.resolve().then(() => fn(...args));
  };
  // Stands for the page: it keeps the configuration and lists its recent projects.
  const host = {
    config: CONFIG as AppConfig | null,
    get recentProjects(): string[] {
      return this.config?.recent_projects ?? [];
    },
    adoptConfig(config: AppConfig) {
      this.config = config;
    },
  };
  const recent: string[] = [];
  const api = {
    getPartDetail: record("get_part_detail", () => {
      if (typeof opts.detail === "string") throw opts.detail;
      return opts.detail ?? CAD;
    }),
    getPartStep: record("get_part_step", () => null),
    validateKicadProject: record("validate_kicad_project", (dir: string) => ({ valid: (opts.projects ?? []).includes(dir) })),
    addRecentProject: record("add_recent_project", (dir: string) => void recent.unshift(dir)),
    getAppConfig: record("get_app_config", () => ({ ...CONFIG, recent_projects: [...recent] })),
    importPart: record("import_part", () => {
      const a = opts.answer ?? { success: true, message: "Imported C2040" };
      if (typeof a === "string") throw a;
      return a;
    }),
    openProjectFolderDialog: record("dialog", () => null),
  };
  const im = new ImportState(api as never, host);
  const detail = new DetailState(api as never, () => im.clearMessage());
  return { im, detail, host, calls, of: (cmd: string) => calls.filter((c) => c.cmd === cmd) };
}

describe("projectLabel", () => {
  test.each([
    ["/home/ada/boards/timer", "timer"],
    ["C:\\Users\\ada\\boards\\timer", "timer"],
    ["C:\\Users/ada\\mixed/timer", "timer"],
    ["/home/ada/boards/", "/home/ada/boards/"],
    ["C:\\boards\\", "C:\\boards\\"],
    ["timer", "timer"],
  ])("%s → %s", (path, label) => expect(projectLabel(path)).toBe(label));
});

describe("import guards", () => {
  test("in order: not JLCPCB, no project folder, detail not arrived, preparation error; nothing is sent", async () => {
    const cases: Array<[string, () => Promise<ReturnType<typeof setup>>, string]> = [
      ["a Mouser part, even in project scope without a folder", async () => {
        const s = setup();
        s.im.setScope("project");
        await s.detail.selectPart(mkPart({ source: "mouser" }));
        return s;
      }, "Import is available for JLCPCB parts only."],
      ["project scope without a folder, detail still loading", async () => {
        const s = setup();
        s.im.setScope("project");
        void s.detail.selectPart(mkPart());
        return s;
      }, "Select a KiCad project directory first"],
      ["detail still loading", async () => {
        const s = setup();
        void s.detail.selectPart(mkPart());
        return s;
      }, "Part details are still loading — try again in a moment."],
      ["the detail fetch failed", async () => {
        const s = setup({ detail: "part detail request failed" });
        await s.detail.selectPart(mkPart());
        return s;
      }, "Part details are still loading — try again in a moment."],
      ["no symbol data", async () => {
        const s = setup({ detail: { ...CAD, symbol_ndjson: "" } });
        await s.detail.selectPart(mkPart());
        return s;
      }, "No symbol CAD available for this part — cannot import."],
    ];
    for (const [name, arrange, message] of cases) {
      const s = await arrange();
      await s.im.importSelectedPart(s.detail);
      expect([name, s.im.message, s.im.success]).toEqual([name, message, false]);
      expect(s.of("import_part")).toEqual([]);
    }
  });

  test("the call: the part number, scope, folder (sent in global scope too), prepared texts and has_model", async () => {
    const s = setup({ projects: ["/p/timer"] });
    await s.im.useProjectFolder("/p/timer");
    await s.detail.selectPart(mkPart());
    await s.im.importSelectedPart(s.detail);
    const [lcscId, scope, dir, prepared, hasModel] = s.of("import_part")[0].args as [string, string, string, Record<string, string>, boolean];
    expect([lcscId, scope, dir, hasModel]).toEqual(["C2040", "global", "/p/timer", true]);
    expect(prepared.symbolName).toBe("NE555DR");
    expect(prepared.footprintName).toBe("DEMO");
    expect(prepared.symbolText).toContain('(property "LCSC Part Number" "C2040"');
    expect(prepared.symbolText).toContain('"quillmar-parts:DEMO"');
    expect([s.im.message, s.im.success, s.im.importing]).toEqual(["Imported C2040", true, false]);
  });

  test("only a success answer is green; a failure or a rejection naming \"Imported\" is not; lines are kept", async () => {
    const cases: Array<[unknown, string, boolean]> = [
      [{ success: true, message: "Imported C2040\nRestart KiCad\nwarning: replaced" }, "Imported C2040\nRestart KiCad\nwarning: replaced", true],
      [{ success: false, message: "Import failed: stderr said Imported C2040" }, "Import failed: stderr said Imported C2040", false],
      ["Imported nothing: the program is missing", "Imported nothing: the program is missing", false],
    ];
    for (const [answer, message, success] of cases) {
      const s = setup({ answer });
      await s.detail.selectPart(mkPart());
      await s.im.importSelectedPart(s.detail);
      expect([s.im.message, s.im.success]).toEqual([message, success]);
    }
  });

  test("a new selection clears the message but keeps the scope and the folder", async () => {
    const s = setup({ projects: ["/p/a"] });
    s.im.setScope("project");
    await s.im.useProjectFolder("/p/a");
    await s.detail.selectPart(mkPart({ source: "mouser" }));
    await s.im.importSelectedPart(s.detail);
    expect(s.im.message).not.toBe("");
    await s.detail.selectPart(mkPart());
    expect([s.im.message, s.im.scope, s.im.projectDir]).toEqual(["", "project", "/p/a"]);
  });
});

describe("project folders", () => {
  test("a project is chosen, put first in the recent list and the page's configuration is read again", async () => {
    const s = setup({ projects: ["/p/a", "/p/b"] });
    await s.im.useProjectFolder("/p/a");
    await s.im.useProjectFolder("/p/b");
    expect(s.im.projectDir).toBe("/p/b");
    expect(s.host.recentProjects).toEqual(["/p/b", "/p/a"]);
    expect(s.host.config?.recent_projects).toEqual(["/p/b", "/p/a"]);
  });

  test("a folder without a project keeps the earlier choice, is not added and says why", async () => {
    const s = setup({ projects: ["/p/a"] });
    await s.im.useProjectFolder("/p/a");
    await s.im.useProjectFolder("/p/gone");
    expect(s.im.projectDir).toBe("/p/a");
    expect(s.im.message).toBe("Not a KiCad project — no .kicad_pro file found in /p/gone");
    expect(s.of("add_recent_project").map((c) => c.args[0])).toEqual(["/p/a"]);
  });

  test("a cancelled dialog changes nothing", async () => {
    const s = setup();
    await s.im.chooseProjectFolder();
    expect(s.of("validate_kicad_project")).toEqual([]);
    expect(s.im.projectDir).toBeNull();
  });
});
