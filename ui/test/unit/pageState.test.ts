import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { makeBindings, type HostBridge } from "../../src/lib/api/bindings.ts";
import { PageState, progressPercent, setupOrder } from "../../src/lib/app/pageState.svelte.ts";
import type { AppConfig, LibraryInfo } from "../../src/lib/api/types.ts";

const lib = (key: string, extra: Partial<LibraryInfo> = {}): LibraryInfo => ({
  key, name: key, description: "", size_mb: 10, parts_total: 100, installed: false, updated_at: "2026-01-01",
  version: "1", update_available: false, compatible: true, ...extra,
});

const baseConfig: AppConfig = {
  kicad_path: null, kicad_version: null, installed_libraries: [], recent_projects: ["/r"], auto_update_app: false,
  auto_update_db: false, library_versions: {}, installed_db: {}, import_link_mouser: true, import_link_digikey: true,
  import_field_lcsc: true,
};

/** A host whose commands answer from a table; a function value is called with the args, a thrown text rejects. */
function host(table: Record<string, unknown>) {
  const sent: Array<[string, Record<string, unknown>]> = [];
  const listeners = new Map<string, (p: unknown) => void>();
  const answer = async (name: string, args: Record<string, unknown>) => {
    sent.push([name, args]);
    const v = table[name];
    return typeof v === "function" ? v(args) : (v ?? null);
  };
  const h: HostBridge = {
    invoke: answer,
    plugin: answer,
    listen: (e, fn) => {
      listeners.set(e, fn);
      return () => listeners.delete(e);
    },
  };
  return { h, sent, listeners, names: () => sent.map((s) => s[0]) };
}
const fail = (msg: string) => () => Promise.reject(msg);
const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe("setup order and progress", () => {
  test.each([
    { keys: ["a", "qm-catalog", "b"], want: ["qm-catalog", "a", "b"] },
    { keys: ["qm-catalog", "a"], want: ["qm-catalog", "a"] },
    { keys: ["b", "a"], want: ["b", "a"] },
    { keys: ["b", "qm-catalog-top100k", "a", "qm-catalog"], want: ["qm-catalog", "b", "qm-catalog-top100k", "a"] },
  ])("$keys → $want", ({ keys, want }) => {
    expect(setupOrder(keys.map((k) => lib(k))).map((l) => l.key)).toEqual(want);
  });

  test.each([
    { downloaded: 50, total: 200, pct: 25 },
    { downloaded: 5, total: 0, pct: null },
    { downloaded: 3, total: 4, pct: 75 },
  ])("$downloaded of $total → $pct", ({ downloaded, total, pct }) => {
    expect(progressPercent(downloaded, total)).toBe(pct);
  });
});

describe("start-up", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  const catalog = { libraries: [lib("a"), lib("qm-catalog")], update_required: false, min_client_version: null };

  test("calls in order; no installed library gives setup", async () => {
    const { h, names } = host({
      get_app_config: baseConfig, get_available_libraries: catalog, auth_session: null,
      "updater.check": null,
    });
    const page = new PageState(makeBindings(h));
    await page.mount();
    expect(names()).toEqual(["auth_session", "get_app_config", "detect_kicad", "get_available_libraries", "updater.check"]);
    expect(page.view).toBe("setup");
    expect(page.recentProjects).toEqual(["/r"]);
    expect(page.libraries).toHaveLength(2);
  });

  test.each([
    { name: "none damaged", libs: [lib("a", { installed: true }), lib("b")], want: "" },
    {
      name: "an installed one damaged",
      libs: [lib("a", { installed: true, damaged: "the file is cut short" }), lib("b", { installed: true })],
      want: "Left out of searches, cannot be read: a. Delete or reinstall it in Settings.",
    },
    {
      name: "two damaged, in list order",
      libs: [lib("z", { installed: true, damaged: "x" }), lib("c", { installed: true, damaged: "y" })],
      want: "Left out of searches, cannot be read: z, c. Delete or reinstall it in Settings.",
    },
  ])("the left-out notice: $name", async ({ libs, want }) => {
    const { h } = host({
      get_app_config: { ...baseConfig, installed_libraries: libs.filter((l) => l.installed).map((l) => l.key) },
      get_available_libraries: { libraries: libs, update_required: false, min_client_version: null },
    });
    const page = new PageState(makeBindings(h));
    await page.mount();
    expect(page.leftOutNotice).toBe(want);
  });

  test("installed libraries give main, the category tree and the focus after 100 ms", async () => {
    const { h, names } = host({
      get_app_config: { ...baseConfig, installed_libraries: ["a"] }, get_available_libraries: catalog,
      get_categories: [{ category: "R", subcategory: "Chip", count: 3 }],
    });
    const page = new PageState(makeBindings(h));
    const input = { focus: vi.fn() } as unknown as HTMLInputElement;
    page.setSearchInput(input);
    await page.mount();
    await flush();
    expect(page.view).toBe("main");
    expect(names()).toContain("get_categories");
    expect(page.search.filters.tree.map((g) => g.category)).toEqual(["R"]);
    vi.advanceTimersByTime(99);
    expect(input.focus).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(input.focus).toHaveBeenCalled();
  });

  test("an unreachable catalog with installed libraries still opens main, with the error text", async () => {
    const { h } = host({
      get_app_config: { ...baseConfig, installed_libraries: ["a"] },
      get_available_libraries: fail("catalog request failed: could not connect"),
    });
    const page = new PageState(makeBindings(h));
    await page.mount();
    expect(page.view).toBe("main");
    expect(page.errorText).toBe("catalog request failed: could not connect");
    expect(page.libraries).toEqual([]);
  });

  test.each([
    { name: "config", table: { get_app_config: fail("poisoned lock: another task failed inside") }, text: "poisoned lock: another task failed inside", cards: 0 },
    { name: "catalog, nothing installed", table: { get_app_config: baseConfig, get_available_libraries: fail("offline") }, text: "offline", cards: 0 },
  ])("a failing $name ends in setup with its text", async ({ table, text, cards }) => {
    const page = new PageState(makeBindings(host(table).h));
    await page.mount();
    expect(page.view).toBe("setup");
    expect(page.errorText).toBe(text);
    expect(page.libraries).toHaveLength(cards);
  });

  test("progress with total 0 leaves the percent as it was; after destroy no listener is left", async () => {
    const { h, listeners } = host({ get_app_config: baseConfig, get_available_libraries: catalog });
    const page = new PageState(makeBindings(h));
    await page.mount();
    const emit = listeners.get("download-progress")!;
    emit({ key: "a", phase: "downloading", downloaded: 30, total: 120 });
    expect(page.downloadPercent).toBe(25);
    emit({ key: "a", phase: "downloading", downloaded: 60, total: 0 });
    expect(page.downloadPercent).toBe(25);
    expect(page.downloadPhase).toBe("downloading");
    // The install's last phase counts from 0 again, and is named.
    emit({ key: "a", phase: "preparing", downloaded: 10, total: 100 });
    expect(page.downloadPercent).toBe(10);
    expect(page.downloadPhase).toBe("preparing");
    page.destroy();
    expect(listeners.has("download-progress")).toBe(false);
  });

  test("an offered update with automatic updates off becomes the offer", async () => {
    const { h } = host({ get_app_config: baseConfig, get_available_libraries: catalog, "updater.check": { version: "0.4.0" } });
    const page = new PageState(makeBindings(h));
    await page.mount();
    await flush();
    expect(page.appUpdateOffer).toEqual({ available: true, version: "0.4.0", body: null });
  });
});

describe("install from a setup card", () => {
  const catalog = { libraries: [lib("qm-catalog", { installed: true })], update_required: false, min_client_version: null };
  const installedConfig = { ...baseConfig, installed_libraries: ["qm-catalog"] };

  test.each([
    { name: "with KiCad the path and version are saved", kicad: { path: "/usr", version: "9.0.1", config_dir: "", lib_dir: "" }, saves: 1 },
    { name: "without KiCad nothing is saved", kicad: null, saves: 0 },
  ])("$name", async ({ kicad, saves }) => {
    let configCalls = 0;
    const { h, sent } = host({
      get_app_config: () => (configCalls++ === 0 ? baseConfig : installedConfig),
      detect_kicad: kicad, get_available_libraries: catalog,
    });
    const page = new PageState(makeBindings(h));
    await page.mount();
    await page.install("qm-catalog");
    expect(page.view).toBe("main");
    expect(page.installingKey).toBeNull();
    const saved = sent.filter((s) => s[0] === "save_app_config");
    expect(saved).toHaveLength(saves);
    if (kicad) {
      expect(saved[0][1].config).toEqual({ ...installedConfig, kicad_path: "/usr", kicad_version: "9.0.1" });
      expect(page.config?.kicad_version).toBe("9.0.1");
    }
  });

  test("a failing download keeps setup with the text and frees the buttons", async () => {
    const { h } = host({ get_app_config: baseConfig, get_available_libraries: catalog, download_library: fail("HTTP 503") });
    const page = new PageState(makeBindings(h));
    await page.mount();
    await page.install("qm-catalog");
    expect(page.view).toBe("setup");
    expect(page.errorText).toBe("HTTP 503");
    expect(page.installingKey).toBeNull();
  });
});

describe("a library changing under a shown search", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  const part = (lcsc: number) => ({ lcsc, source: "jlc", source_pn: `C${lcsc}` });
  const catalog = { libraries: [lib("a", { installed: true }), lib("b", { installed: true })], update_required: false, min_client_version: null };

  test.each([
    { action: "delete", run: (p: PageState) => p.settings.removeLibrary("b") },
    { action: "update", run: (p: PageState) => p.settings.updateLibrary("b") },
  ])("after the $action the rows and the category tree are read again", async ({ run }) => {
    // Rows and counts of what is installed at the moment of the call.
    let changed = false;
    const { h, names } = host({
      get_app_config: { ...baseConfig, installed_libraries: ["a", "b"] }, get_available_libraries: catalog,
      search_parts: () => (changed ? [part(1)] : [part(1), part(2)]),
      get_categories: () => [{ category: "R", subcategory: "Chip", count: changed ? 1 : 2 }],
      get_manufacturers: [], get_packages: [],
      delete_library: () => void (changed = true), download_library: () => void (changed = true),
      get_library_status: { key: "b", installed: true, size_mb: 1, path: "/b" },
    });
    const page = new PageState(makeBindings(h));
    await page.mount();
    await flush();
    page.search.input("res");
    vi.advanceTimersByTime(200);
    await flush();
    expect(page.search.results.map((p) => p.lcsc)).toEqual([1, 2]);
    await run(page);
    await flush();
    expect(page.search.results.map((p) => p.lcsc)).toEqual([1]);
    expect(page.search.filters.tree[0].total).toBe(1);
    expect(page.errorText).toBe("");

    // Without a shown search nothing more is searched.
    page.search.backToAllCategories();
    const searches = names().filter((n) => n === "search_parts").length;
    await run(page);
    await flush();
    expect(names().filter((n) => n === "search_parts")).toHaveLength(searches);
  });
});

describe("what the children report reaches the page", () => {
  const catalog = { libraries: [lib("a", { installed: true })], update_required: false, min_client_version: null };
  const ada = { id: "u1", email: "ada@example.com", name: "Ada", image: null };
  const bob = { id: "u2", email: "bob@example.com", name: "Bob", image: null };

  test("a chosen project leads the recent list, and a later switch save keeps it", async () => {
    let recent = ["/r"];
    const { h, sent } = host({
      get_app_config: () => ({ ...baseConfig, installed_libraries: ["a"], recent_projects: [...recent] }),
      get_available_libraries: catalog, validate_kicad_project: { valid: true },
      add_recent_project: ({ dir }: { dir: string }) => void (recent = [dir, ...recent]),
    });
    const page = new PageState(makeBindings(h));
    await page.mount();
    await page.importer.useProjectFolder("/p/timer");
    expect([page.importer.projectDir, page.recentProjects]).toEqual(["/p/timer", ["/p/timer", "/r"]]);
    await page.settings.setSwitch("auto_update_app", true);
    const saved = sent.filter((s) => s[0] === "save_app_config").map((s) => (s[1].config as AppConfig).recent_projects);
    expect(saved).toEqual([["/p/timer", "/r"]]);
  });

  test("the restored user, then each sign-in and sign-out answer, is the page's user", async () => {
    const { h } = host({
      get_app_config: { ...baseConfig, installed_libraries: ["a"] }, get_available_libraries: catalog,
      auth_session: ada, auth_sign_in: bob,
    });
    const page = new PageState(makeBindings(h));
    await page.mount();
    await flush();
    const seen = [page.user];
    await page.signIn.signIn();
    seen.push(page.user);
    await page.signIn.signOut();
    seen.push(page.user);
    expect(seen).toEqual([ada, bob, null]);
  });
});
