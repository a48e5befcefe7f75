import { describe, expect, test } from "vitest";
import { makeBindings, type HostBridge } from "../../src/lib/api/bindings.ts";
import type { AppConfig } from "../../src/lib/api/types.ts";

interface Sent {
  kind: "invoke" | "plugin";
  name: string;
  args: Record<string, unknown>;
}

/** A bridge that records each call and answers from a script. */
function recordingHost(answer: (s: Sent) => unknown = () => null) {
  const sent: Sent[] = [];
  const listeners = new Map<string, (p: unknown) => void>();
  const host: HostBridge = {
    invoke: async (name, args) => {
      const s: Sent = { kind: "invoke", name, args };
      sent.push(s);
      return answer(s);
    },
    plugin: async (name, args) => {
      const s: Sent = { kind: "plugin", name, args };
      sent.push(s);
      return answer(s);
    },
    listen: (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  };
  return { host, sent, listeners };
}

const spec = [{ key: "R", values: ["1k"], min: null, max: null }];
const config = { installed_libraries: [] } as unknown as AppConfig;
const part = { lcsc: 1525, source: "jlc", source_pn: "C1525" };
const prepared = { symbolText: "S", symbolName: "s", footprintText: "F", footprintName: "f" };

describe("command bindings send every key", () => {
  type B = ReturnType<typeof makeBindings>;
  test.each<{ name: string; call: (b: B) => Promise<unknown>; cmd: string; args: Record<string, unknown> }>([
    { name: "config", call: (b) => b.getAppConfig(), cmd: "get_app_config", args: {} },
    { name: "save", call: (b) => b.saveAppConfig(config), cmd: "save_app_config", args: { config } },
    { name: "catalog", call: (b) => b.getAvailableLibraries(), cmd: "get_available_libraries", args: {} },
    { name: "download", call: (b) => b.downloadLibrary("k"), cmd: "download_library", args: { key: "k" } },
    { name: "delete", call: (b) => b.deleteLibrary("k"), cmd: "delete_library", args: { key: "k" } },
    { name: "status", call: (b) => b.getLibraryStatus("k"), cmd: "get_library_status", args: { key: "k" } },
    {
      name: "bare search",
      call: (b) => b.searchParts("ab"),
      cmd: "search_parts",
      args: {
        query: "ab", library: null, minStock: null, limit: null, offset: null, sort: null,
        manufacturer: null, category: null, subcategory: null, package: null, specFilters: [],
      },
    },
    {
      name: "full search",
      call: (b) =>
        b.searchParts("ab", null, 0, 100, { manufacturer: "M", category: "C", subcategory: "S", package: "P" }, spec, 200, "price_asc"),
      cmd: "search_parts",
      args: {
        query: "ab", library: null, minStock: 0, limit: 100, offset: 200, sort: "price_asc",
        manufacturer: "M", category: "C", subcategory: "S", package: "P", specFilters: spec,
      },
    },
    {
      name: "categories",
      call: (b) => b.getCategories(null, "q", "M", "P", spec),
      cmd: "get_categories",
      args: { library: null, query: "q", manufacturer: "M", package: "P", specFilters: spec },
    },
    {
      name: "bare categories",
      call: (b) => b.getCategories(),
      cmd: "get_categories",
      args: { library: null, query: null, manufacturer: null, package: null, specFilters: [] },
    },
    {
      name: "manufacturers",
      call: (b) => b.getManufacturers(null, "q", "C", "S", "P"),
      cmd: "get_manufacturers",
      args: { library: null, query: "q", category: "C", subcategory: "S", package: "P", specFilters: [] },
    },
    {
      name: "packages (no package key)",
      call: (b) => b.getPackages(null, "q", { manufacturer: "M", category: "C", subcategory: "S", package: "P" }, spec),
      cmd: "get_packages",
      args: { library: null, query: "q", manufacturer: "M", category: "C", subcategory: "S", specFilters: spec },
    },
    {
      name: "category facets",
      call: (b) => b.getCategoryFacets("C"),
      cmd: "get_category_facets",
      args: { library: null, category: "C", subcategory: null },
    },
    {
      name: "value facets",
      call: (b) => b.getSpecValueFacets("R", "q", { category: "C" }, spec),
      cmd: "get_spec_value_facets",
      args: {
        library: null, key: "R", query: "q", manufacturer: null, category: "C", subcategory: null, package: null,
        specFilters: spec,
      },
    },
    { name: "kicad", call: (b) => b.detectKicad(), cmd: "detect_kicad", args: {} },
    {
      name: "detail",
      call: (b) => b.getPartDetail(part),
      cmd: "get_part_detail",
      args: { lcsc: 1525, source: "jlc", sourcePn: "C1525" },
    },
    {
      name: "detail of a part without source",
      call: (b) => b.getPartDetail({ lcsc: 7 }),
      cmd: "get_part_detail",
      args: { lcsc: 7, source: "jlc", sourcePn: null },
    },
    { name: "step", call: (b) => b.getPartStep({ lcsc: 7, source: "" }), cmd: "get_part_step", args: { lcsc: 7, source: "jlc" } },
    {
      name: "import, global scope keeps the folder",
      call: (b) => b.importPart("C1525", "global", "/p", prepared, true),
      cmd: "import_part",
      args: { lcscId: "C1525", scope: "global", projectDir: "/p", ...prepared, hasModel: true },
    },
    {
      name: "import without a folder",
      call: (b) => b.importPart("C1525", "global", undefined, prepared, false),
      cmd: "import_part",
      args: { lcscId: "C1525", scope: "global", projectDir: null, ...prepared, hasModel: false },
    },
    { name: "validate", call: (b) => b.validateKicadProject("/p"), cmd: "validate_kicad_project", args: { dir: "/p" } },
    { name: "recent", call: (b) => b.addRecentProject("/p"), cmd: "add_recent_project", args: { dir: "/p" } },
    { name: "log", call: (b) => b.frontendLog("error", "m"), cmd: "frontend_log", args: { level: "error", message: "m" } },
    { name: "log dir", call: (b) => b.openLogDir(), cmd: "open_log_dir", args: {} },
    { name: "bundle", call: (b) => b.getDebugBundle(), cmd: "get_debug_bundle", args: {} },
    { name: "sign in", call: (b) => b.authSignIn(), cmd: "auth_sign_in", args: {} },
    { name: "session", call: (b) => b.authSession(), cmd: "auth_session", args: {} },
    { name: "sign out", call: (b) => b.authSignOut(), cmd: "auth_sign_out", args: {} },
  ])("$name", async ({ call, cmd, args }) => {
    const { host, sent } = recordingHost();
    await call(makeBindings(host));
    expect(sent).toEqual([{ kind: "invoke", name: cmd, args }]);
  });

  test("a rejection is passed on unchanged", async () => {
    const host = recordingHost().host;
    host.invoke = () => Promise.reject("invalid args `dir` for command `validate_kicad_project`: x");
    await expect(makeBindings(host).validateKicadProject("/x")).rejects.toBe(
      "invalid args `dir` for command `validate_kicad_project`: x",
    );
  });
});

describe("plugins and events", () => {
  test("folder dialog options; anything but a text is a cancel", async () => {
    for (const [answer, want] of [["/proj", "/proj"], [null, null], [["/a"], null]] as const) {
      const { host, sent } = recordingHost(() => answer);
      expect(await makeBindings(host).openProjectFolderDialog()).toBe(want);
      expect(sent[0]).toEqual({
        kind: "plugin",
        name: "dialog.open",
        args: { directory: true, multiple: false, title: "Select KiCad Project Directory" },
      });
    }
  });

  test("progress subscription resolves to an unlisten function", async () => {
    const { host, listeners } = recordingHost();
    const got: unknown[] = [];
    const unlisten = await makeBindings(host).onDownloadProgress((p) => got.push(p));
    listeners.get("download-progress")!({ key: "k", phase: "downloading", downloaded: 1, total: 2 });
    expect(got).toHaveLength(1);
    unlisten();
    expect(listeners.has("download-progress")).toBe(false);
  });

  test.each([
    { name: "offered", answer: () => ({ version: "0.4.0", body: "notes" }), info: { available: true, version: "0.4.0", body: "notes" } },
    { name: "offered without notes", answer: () => ({ version: "0.4.0" }), info: { available: true, version: "0.4.0", body: null } },
    { name: "nothing offered", answer: () => null, info: { available: false, version: null, body: null } },
    {
      name: "refused",
      answer: () => Promise.reject("updater not available"),
      info: { available: false, version: null, body: null },
    },
  ])("checkAppUpdate: $name", async ({ answer, info }) => {
    expect(await makeBindings(recordingHost(answer).host).checkAppUpdate()).toEqual(info);
  });

  test.each([
    {
      name: "with a length",
      events: [{ event: "Started", data: { contentLength: 30 } }, { event: "Progress", data: { chunkLength: 10 } },
        { event: "Progress", data: { chunkLength: 20 } }, { event: "Finished", data: {} }],
      calls: [[0, 30], [10, undefined], [30, undefined]],
    },
    {
      name: "without a length",
      events: [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 5 } }, { event: "Finished" }],
      calls: [[0, undefined], [5, undefined]],
    },
  ])("installAppUpdate $name: progress, then restart", async ({ events, calls }) => {
    const rec = recordingHost((s) => {
      if (s.name === "updater.check") return { version: "0.4.0" };
      if (s.name === "updater.install") for (const e of events) rec.listeners.get("update-progress")!(e);
      return null;
    });
    const got: Array<[number, number | undefined]> = [];
    await makeBindings(rec.host).installAppUpdate((r, t) => got.push([r, t]));
    expect(got).toEqual(calls);
    expect(rec.sent.map((s) => s.name)).toEqual(["updater.check", "updater.install", "process.relaunch"]);
    expect(rec.listeners.has("update-progress")).toBe(false);
  });

  test("installAppUpdate with nothing offered any more rejects, neither reporting nor restarting", async () => {
    const rec = recordingHost(() => null);
    let calls = 0;
    await expect(makeBindings(rec.host).installAppUpdate(() => calls++)).rejects.toBe("no update is available any more");
    expect(calls).toBe(0);
    expect(rec.sent.map((s) => s.name)).toEqual(["updater.check"]);
  });
});
