import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { DEBOUNCE_MS, SearchState } from "../../src/lib/search/searchState.svelte.ts";
import type { Part } from "../../src/lib/api/types.ts";
import { makeBindings, type SearchPartsRequest } from "../../src/lib/api/bindings.ts";

const mkPart = (lcsc: number, source = "jlc"): Part => ({
  lcsc, category: "C", subcategory: "S", mfr: `M${lcsc}`, package: "0402", joints: 2, manufacturer: "Maker",
  description: "d", datasheet: "", stock: 10, unit_price: 0.01, basic: false, preferred: false, has_cad: true,
  has_model: false, source, source_pn: `C${lcsc}`,
});
const range = (from: number, n: number) => Array.from({ length: n }, (_, i) => mkPart(from + i));

interface Pending {
  cmd: string;
  args: unknown[];
  /** What the real binding sends the back end for `args`. */
  sent: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

type SearchBinding =
  | "searchParts" | "getCategories" | "getManufacturers" | "getPackages" | "getCategoryFacets" | "getSpecValueFacets";

/** A fake search API whose answers are released by the test; each call notes what the real binding would send. */
function fakeApi() {
  const calls: Pending[] = [];
  let sent: Record<string, unknown> = {};
  const wire = makeBindings({
    invoke: (_cmd, args) => ((sent = args), new Promise(() => {})),
    plugin: () => new Promise(() => {}),
    listen: () => () => {},
  });
  const make = (cmd: string, binding: SearchBinding) => (...args: unknown[]) => {
    void (wire[binding] as (...a: unknown[]) => Promise<unknown>)(...args);
    const wired = sent;
    return new Promise((resolve, reject) => calls.push({ cmd, args, sent: wired, resolve, reject }));
  };
  const api = {
    searchParts: make("search_parts", "searchParts"),
    getCategories: make("get_categories", "getCategories"),
    getManufacturers: make("get_manufacturers", "getManufacturers"),
    getPackages: make("get_packages", "getPackages"),
    getCategoryFacets: make("get_category_facets", "getCategoryFacets"),
    getSpecValueFacets: make("get_spec_value_facets", "getSpecValueFacets"),
  };
  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  /** Answers every open count call with empty lists. */
  const settleCounts = async () => {
    await flush();
    for (const c of calls.splice(0).filter((c) => c.cmd !== "search_parts")) c.resolve([]);
    await flush();
  };
  return { api: api as never, calls, of, settleCounts };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

/** A state that has searched for "ab" and shown `firstPage`, its counts answered. */
async function afterFirstPage(firstPage: Part[]) {
  const f = fakeApi();
  const s = new SearchState(f.api);
  s.query = "ab";
  const run = s.runSearch();
  f.of("search_parts")[0].resolve(firstPage);
  await f.settleCounts();
  await run;
  return { f, s };
}

describe("debounce and query shaping", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("one call per typing pause, with the trimmed text", () => {
    const f = fakeApi();
    const s = new SearchState(f.api);
    for (const t of [" a", " ab", " ab "]) {
      s.input(t);
      vi.advanceTimersByTime(150);
    }
    expect(f.of("search_parts")).toHaveLength(0);
    vi.advanceTimersByTime(50);
    expect(f.of("search_parts")).toHaveLength(1);
    expect(f.of("search_parts")[0].args).toEqual([{ query: "ab", minStock: 0, limit: 100,
      filters: { manufacturer: null, category: null, subcategory: null, package: null }, specFilters: [], offset: 0,
      sort: "stock_desc", generation: s.generation }]);
  });

  test("a single character makes no call and empties results and counts", () => {
    const f = fakeApi();
    const s = new SearchState(f.api);
    s.results = [mkPart(1)];
    s.filters.packageCounts = [{ name: "0402", count: 1 }];
    s.input("a");
    vi.advanceTimersByTime(200);
    expect(f.calls).toHaveLength(0);
    expect(s.results).toEqual([]);
    expect(s.filters.packageCounts).toEqual([]);
  });

  test("typing clears every filter", () => {
    const f = fakeApi();
    const s = new SearchState(f.api);
    s.filters.category = "C";
    s.filters.subcategory = "S";
    s.filters.manufacturer = "M";
    s.filters.pkg = "P";
    s.filters.specFilters = { R: { key: "R", values: ["1k"], min: null, max: null } };
    s.input("100nF");
    vi.advanceTimersByTime(200);
    expect(s.filters.anyActive).toBe(false);
    expect((f.of("search_parts")[0].args[0] as SearchPartsRequest).filters).toEqual({ manufacturer: null, category: null, subcategory: null, package: null });
  });
});

describe("pages", () => {
  test("a full first page keeps the '+', an empty next page ends scrolling", async () => {
    const { f, s } = await afterFirstPage(range(1, 100));
    expect(s.exhausted).toBe(false);
    const more = s.loadMore();
    await flush();
    const next = f.of("search_parts").at(-1)!;
    expect((next.args[0] as SearchPartsRequest).offset).toBe(100);
    next.resolve([]);
    expect(await more).toBe(false);
    expect(s.exhausted).toBe(true);
    expect(s.results).toHaveLength(100);
  });

  test("repeated rows are dropped; a page of repeats ends scrolling", async () => {
    const { f, s } = await afterFirstPage([...range(1, 99), mkPart(1)]); // repeats are kept on the first page
    expect(s.results).toHaveLength(100);

    let more = s.loadMore();
    await flush();
    f.of("search_parts").at(-1)!.resolve([...range(50, 60), mkPart(500, "mouser"), ...range(200, 39)]);
    expect(await more).toBe(true);
    expect(s.results).toHaveLength(100 + 1 + 39 + 10); // 50..98 repeat; 99..109 and the rest are new

    const count = s.results.length;
    more = s.loadMore();
    await flush();
    f.of("search_parts").at(-1)!.resolve(s.results.slice(0, 100));
    await more;
    expect(s.exhausted).toBe(true);
    expect(s.results).toHaveLength(count);
  });

  test("a further page for an older search is dropped, and the new search scrolls", async () => {
    const { f, s } = await afterFirstPage(range(1, 100));

    const late = s.loadMore();
    await flush();
    const latePage = f.of("search_parts").at(-1)!;
    s.filters.togglePackage("0402"); // a facet click starts a new search
    await flush();
    f.of("search_parts").at(-1)!.resolve(range(1000, 100));
    await f.settleCounts();
    latePage.resolve(range(101, 100));
    await late;
    expect(s.results[0].lcsc).toBe(1000);
    expect(s.results).toHaveLength(100);

    const more = s.loadMore();
    await flush();
    f.of("search_parts").at(-1)!.resolve(range(2000, 10));
    await more;
    expect(s.results).toHaveLength(110);
    expect(s.exhausted).toBe(true);
  });

  test("a stale first page arriving after a newer one is dropped", async () => {
    const f = fakeApi();
    const s = new SearchState(f.api);
    s.query = "old";
    const first = s.runSearch();
    s.query = "new";
    const second = s.runSearch();
    await flush();
    const [a, b] = f.of("search_parts");
    b.resolve([mkPart(2)]);
    await f.settleCounts();
    await second;
    a.resolve([mkPart(1)]);
    await first;
    expect(s.results.map((p) => p.lcsc)).toEqual([2]);
    expect(s.searching).toBe(false);
  });

  test("every call carries its search's generation; the calls a newer search stopped fail silently", async () => {
    const errors: string[] = [];
    const f = fakeApi();
    const s = new SearchState(f.api, { onError: (t) => errors.push(t) });
    s.query = "old";
    const first = s.runSearch();
    f.of("search_parts")[0].resolve([mkPart(1)]);
    await flush();
    const oldCounts = f.calls.filter((c) => c.cmd.startsWith("get_"));
    expect(oldCounts.map((c) => c.sent.generation)).toEqual([1, 1, 1]);
    s.query = "new";
    const second = s.runSearch();
    await flush();
    const newer = f.of("search_parts")[1];
    expect((newer.args[0] as SearchPartsRequest).generation).toBe(2);
    // the back end answers the older search's counts with its stop failure
    for (const c of oldCounts) c.reject("The search was replaced by a newer one");
    newer.resolve([mkPart(2)]);
    await f.settleCounts();
    await Promise.all([first, second]);
    expect(errors).toEqual([]);
    expect(s.results.map((p) => p.lcsc)).toEqual([2]);
    expect(s.searching).toBe(false);
  });

  test("a stopped first page is dropped without an error", async () => {
    const errors: string[] = [];
    const f = fakeApi();
    const s = new SearchState(f.api, { onError: (t) => errors.push(t) });
    s.results = [mkPart(9)];
    s.query = "old";
    const first = s.runSearch();
    s.query = "new";
    const second = s.runSearch();
    await flush();
    const [a, b] = f.of("search_parts");
    expect([a, b].map((c) => (c.args[0] as SearchPartsRequest).generation)).toEqual([1, 2]);
    a.reject("The search was replaced by a newer one");
    await first;
    expect(errors).toEqual([]);
    expect(s.searching).toBe(true);
    b.resolve([mkPart(2)]);
    await f.settleCounts();
    await second;
    expect(s.results.map((p) => p.lcsc)).toEqual([2]);
  });

  test("a failed first page reports its text and keeps the rows", async () => {
    const errors: string[] = [];
    const f = fakeApi();
    const s = new SearchState(f.api, { onError: (t) => errors.push(t) });
    s.results = [mkPart(9)];
    s.query = "ab";
    const run = s.runSearch();
    f.of("search_parts")[0].reject("database is locked");
    await run;
    expect(errors).toEqual(["database is locked"]);
    expect(s.results.map((p) => p.lcsc)).toEqual([9]);
    expect(s.searching).toBe(false);
  });

  test("a failed further page ends scrolling silently", async () => {
    const { f, s } = await afterFirstPage(range(1, 100));
    const more = s.loadMore();
    await flush();
    f.of("search_parts").at(-1)!.reject("boom");
    expect(await more).toBe(false);
    expect(s.exhausted).toBe(true);
  });
});

describe("facets", () => {
  test("the three counts each leave out their own dimension", async () => {
    const f = fakeApi();
    const s = new SearchState(f.api);
    const spec = { key: "R", values: ["1k"], min: null, max: null };
    Object.assign(s.filters, { category: "C", subcategory: "S", manufacturer: "M", pkg: "P" });
    s.filters.specFilters = { R: spec, T: { key: "T", values: [], min: null, max: null } };
    s.query = " ab ";
    const run = s.runSearch();
    f.of("search_parts")[0].resolve([]);
    await flush();
    const args = Object.fromEntries(f.calls.filter((c) => c.cmd.startsWith("get_")).map((c) => [c.cmd, c.sent]));
    expect(args).toEqual({
      get_categories: { library: null, query: "ab", manufacturer: "M", package: "P", specFilters: [spec], generation: 1 },
      get_manufacturers: {
        library: null, query: "ab", category: "C", subcategory: "S", package: "P", specFilters: [spec], generation: 1,
      },
      get_packages: {
        library: null, query: "ab", manufacturer: "M", category: "C", subcategory: "S", specFilters: [spec], generation: 1,
      },
    });
    for (const c of f.calls.splice(0).filter((c) => c.cmd !== "search_parts")) c.resolve([{ name: "x", count: 1 }]);
    await flush();
    const facet = f.of("get_category_facets")[0];
    expect(facet.sent).toEqual({ category: "C", subcategory: "S", library: null, generation: 1 });
    facet.resolve([
      { key: "R", kind: "enum", unit: null, part_count: 5 },
      { key: "V", kind: "numeric", unit: "V", part_count: 5 },
    ]);
    await flush();
    const values = f.of("get_spec_value_facets");
    expect(values).toHaveLength(1);
    // the key's own filter is left out of its value counts
    expect(values[0].sent).toEqual({
      key: "R", query: "ab", ...s.filters.selection, specFilters: [], library: null, generation: 1,
    });
    values[0].resolve([{ value: "1k", count: 3 }]);
    await run;
    expect(s.filters.valueFacets).toEqual({ R: [{ value: "1k", count: 3 }] });
  });

  test("a failing count leaves the lists as they were", async () => {
    const f = fakeApi();
    const s = new SearchState(f.api);
    s.filters.packageCounts = [{ name: "old", count: 1 }];
    s.query = "ab";
    const run = s.runSearch();
    f.of("search_parts")[0].resolve([mkPart(1)]);
    await flush();
    f.of("get_categories")[0].resolve([{ category: "C", subcategory: "S", count: 1 }]);
    f.of("get_manufacturers")[0].resolve([]);
    f.of("get_packages")[0].reject("fts5: syntax error");
    await run;
    expect(s.filters.packageCounts).toEqual([{ name: "old", count: 1 }]);
    expect(s.filters.categoryCounts).toEqual([]);
    expect(s.results).toHaveLength(1);
  });
});

describe("filter toggles and category browsing", () => {
  const started = () => {
    const f = fakeApi();
    const s = new SearchState(f.api);
    return { f, s, lastSearch: () => f.of("search_parts").at(-1)!.args[0] as SearchPartsRequest };
  };

  test("a second click on the chosen category row clears it and the part-spec filters", () => {
    const { s, lastSearch } = started();
    s.filters.specFilters = { R: { key: "R", values: ["1k"], min: null, max: null } };
    s.filters.toggleCategoryRow({ category: "C", subcategory: "S" });
    expect([s.filters.category, s.filters.subcategory, s.filters.activeSpec]).toEqual(["C", "S", []]);
    expect(lastSearch().filters).toMatchObject({ category: "C", subcategory: "S" });
    s.filters.toggleCategoryRow({ category: "C", subcategory: "S" });
    expect([s.filters.category, s.filters.subcategory]).toEqual([null, null]);
  });

  test("manufacturer and package keep the part-spec filters", () => {
    const { s, lastSearch } = started();
    const spec = { key: "R", values: ["1k"], min: null, max: null };
    s.filters.specFilters = { R: spec };
    s.filters.toggleManufacturer("M");
    s.filters.togglePackage("P");
    expect(lastSearch().filters).toMatchObject({ manufacturer: "M", package: "P" });
    expect(lastSearch().specFilters).toEqual([spec]);
  });

  test("a range of 'abc' sets null; the filter is active only with another bound", () => {
    const { s, lastSearch } = started();
    s.query = "ab";
    s.filters.setRangeBound("V", "min", "abc");
    expect(s.filters.entry("V").min).toBeNull();
    expect(lastSearch().specFilters).toEqual([]);
    s.filters.setRangeBound("V", "max", " 5 ");
    expect(lastSearch().specFilters).toEqual([{ key: "V", values: [], min: null, max: 5 }]);
  });

  test("value toggles append and remove", () => {
    const { s } = started();
    s.filters.toggleSpecValue("R", "1k");
    s.filters.toggleSpecValue("R", "2k");
    expect(s.filters.entry("R").values).toEqual(["1k", "2k"]);
    s.filters.toggleSpecValue("R", "1k");
    expect(s.filters.entry("R").values).toEqual(["2k"]);
    s.filters.removeSpecFilter("R");
    expect(s.filters.isActive("R")).toBe(false);
  });

  test("browsing a category searches with an empty query; back leaves it without a call", () => {
    const { f, s, lastSearch } = started();
    s.query = "xyz";
    s.browseCategory("Other", null);
    expect(lastSearch().query).toBe("");
    expect(lastSearch().filters).toMatchObject({ category: "Other", subcategory: null });
    expect(s.browsing).toBe(true);
    const n = f.calls.length;
    const g = s.generation;
    s.backToAllCategories();
    expect(f.calls.length).toBe(n);
    expect(s.generation).toBe(g + 1);
    expect(s.showBrowser).toBe(true);
  });

  test("clear all empties the selection and searches again", () => {
    const { f, s } = started();
    s.query = "ab";
    s.filters.manufacturer = "M";
    s.filters.clearAll();
    expect(s.filters.anyActive).toBe(false);
    expect(f.of("search_parts")).toHaveLength(1);
  });
});

describe("the rows hook", () => {
  test("runs for each first page with rows, never for an empty or stale one", async () => {
    const f = fakeApi();
    let rows = 0;
    const s = new SearchState(f.api, { onRows: () => rows++ });
    s.query = "ab";
    const stale = s.runSearch();
    const current = s.runSearch();
    f.of("search_parts")[1].resolve(range(1, 3));
    f.of("search_parts")[0].resolve(range(10, 3));
    await f.settleCounts();
    await Promise.all([stale, current]);
    expect(rows).toBe(1);

    const empty = s.runSearch();
    f.of("search_parts")[0].resolve([]);
    await f.settleCounts();
    await empty;
    expect(rows).toBe(1);
  });
});

describe("a search pending (what the page's idle preparations wait for)", () => {
  afterEach(() => vi.useRealTimers());

  test("from the keystroke until its rows and counts are in; a cancelled debounce and a too short query are not", async () => {
    vi.useFakeTimers();
    const f = fakeApi();
    const s = new SearchState(f.api);
    expect(s.pending).toBe(false);
    s.input("ab");
    expect(s.pending).toBe(true);
    s.cancelDebounce();
    expect(s.pending).toBe(false);
    s.input("a");
    vi.advanceTimersByTime(DEBOUNCE_MS);
    expect(s.pending).toBe(false);
    s.input("ab");
    vi.advanceTimersByTime(DEBOUNCE_MS);
    vi.useRealTimers();
    expect(s.pending).toBe(true);
    f.of("search_parts")[0].resolve(range(1, 3));
    await f.settleCounts();
    await flush();
    expect(s.results).toHaveLength(3);
    expect(s.pending).toBe(false);
  });
});
