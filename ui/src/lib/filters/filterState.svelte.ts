// The filter selection of the left column and the counts and facets shown
// beside a search, plus the category tree of the category browser.
//
// Lists joined from several libraries are merged (counts added), so a
// package, manufacturer or category shows once.
//
// Every toggle ends by running the search again (`rerun`, given by the search
// state). The counts are reloaded after every first-page search; the three
// count calls run in parallel and are applied only when all three succeed.
// Failures of count and facet calls are ignored: the column keeps what it had.

import type { Bindings, SearchScope } from "../api/bindings.ts";
import type { CategoryCount, CategoryFacet, FilterSelection, NameCount, SpecFilter, ValueFacet } from "../api/types.ts";
import {
  activeSpecFilters,
  emptySpecFilter,
  facetOf,
  groupCategories,
  isSpecActive,
  mergeCategoryCounts,
  mergeNameCounts,
  parseBound,
  type CategoryGroup,
} from "./filterLogic.ts";

type FilterApi = Pick<
  Bindings,
  "getCategories" | "getManufacturers" | "getPackages" | "getCategoryFacets" | "getSpecValueFacets"
>;

export class FilterState {
  category = $state<string | null>(null);
  subcategory = $state<string | null>(null);
  manufacturer = $state<string | null>(null);
  pkg = $state<string | null>(null);
  /** One entry per spec key the user touched, replaced whole on change. */
  specFilters = $state.raw<Record<string, SpecFilter>>({});

  categoryCounts = $state.raw<CategoryCount[]>([]);
  manufacturerCounts = $state.raw<NameCount[]>([]);
  packageCounts = $state.raw<NameCount[]>([]);
  categoryFacets = $state.raw<CategoryFacet[]>([]);
  valueFacets = $state.raw<Record<string, ValueFacet[]>>({});

  /** Input of the category browser; loaded once per page life. */
  tree = $state.raw<CategoryGroup[]>([]);

  #api: FilterApi;
  #rerun: () => void;

  constructor(api: FilterApi, rerun: () => void) {
    this.#api = api;
    this.#rerun = rerun;
  }

  /** The part-spec filters `search_parts` and the counts receive. */
  get activeSpec(): SpecFilter[] {
    return activeSpecFilters(this.specFilters);
  }

  /** A filter is active when one of the four is set or a spec filter is active. */
  get anyActive(): boolean {
    return (
      this.manufacturer !== null ||
      this.category !== null ||
      this.subcategory !== null ||
      this.pkg !== null ||
      this.activeSpec.length > 0
    );
  }

  get selection(): FilterSelection {
    return {
      manufacturer: this.manufacturer,
      category: this.category,
      subcategory: this.subcategory,
      package: this.pkg,
    };
  }

  /** The search-family calls' scope for query `q`: the selection and the active spec filters, over every library. */
  scope(q: string, generation: number | null = null): SearchScope & { query: string } {
    return { query: q, filters: this.selection, specFilters: this.activeSpec, generation };
  }

  entry(key: string): SpecFilter {
    return this.specFilters[key] ?? emptySpecFilter(key);
  }

  /** Category, subcategory, manufacturer and package cleared; spec filters and facets emptied. */
  clear(): void {
    this.category = this.subcategory = this.manufacturer = this.pkg = null;
    this.specFilters = {};
    this.categoryFacets = [];
    this.valueFacets = {};
  }

  /** The category browser's choice: that category alone, every other filter gone (no search is run here). */
  selectCategoryOnly(category: string, subcategory: string | null): void {
    this.manufacturer = this.pkg = null;
    this.specFilters = {};
    this.category = category;
    this.subcategory = subcategory;
  }

  /** What a skipped search leaves: no counts and no facets. */
  emptyCounts(): void {
    this.categoryCounts = [];
    this.manufacturerCounts = [];
    this.packageCounts = [];
    this.categoryFacets = [];
    this.valueFacets = {};
  }

  /**
   * Reloads the three counts for the query, each ignoring its own dimension,
   * then the category facets. `current` tells whether the search that asked is
   * still the newest; answers for an older one are dropped. `generation` is
   * that search's, sent with every call (none: the calls are never stopped
   * for a newer search).
   */
  async loadFacets(q: string, current: () => boolean = () => true, generation: number | null = null): Promise<void> {
    const scope = this.scope(q, generation);
    try {
      const [cats, mfrs, pkgs] = await Promise.all([
        this.#api.getCategories(scope),
        this.#api.getManufacturers(scope),
        this.#api.getPackages(scope),
      ]);
      if (!current()) return;
      this.categoryCounts = mergeCategoryCounts(cats);
      this.manufacturerCounts = mergeNameCounts(mfrs);
      this.packageCounts = mergeNameCounts(pkgs);
      await this.loadCategoryFacets(q, current, generation);
    } catch {
      // counts are an aid; the results never depend on them
    }
  }

  async loadCategoryFacets(
    q: string,
    current: () => boolean = () => true,
    generation: number | null = null,
  ): Promise<void> {
    if (this.category === null) {
      this.categoryFacets = [];
      this.valueFacets = {};
      return;
    }
    const facets = (
      await this.#api.getCategoryFacets({ category: this.category, subcategory: this.subcategory, generation })
    ).map(facetOf);
    if (!current()) return;
    this.categoryFacets = facets;
    const scope = this.scope(q, generation);
    const enums = facets.filter((f) => f.kind === "enum");
    const lists = await Promise.all(
      enums.map((f) =>
        this.#api.getSpecValueFacets({ ...scope, key: f.key, specFilters: activeSpecFilters(this.specFilters, f.key) }),
      ),
    );
    if (!current()) return;
    const map: Record<string, ValueFacet[]> = {};
    enums.forEach((f, i) => (map[f.key] = lists[i]));
    this.valueFacets = map;
  }

  /** Loads the tree from the counts over every library, once; a failure leaves it empty. */
  async loadCategoryTree(): Promise<void> {
    if (this.tree.length > 0) return;
    await this.#fetchTree();
  }

  /** After the installed libraries changed: a loaded tree is loaded again (a failure keeps it as it was). */
  async reloadCategoryTree(): Promise<void> {
    if (this.tree.length > 0) await this.#fetchTree();
  }

  async #fetchTree(): Promise<void> {
    try {
      this.tree = groupCategories(mergeCategoryCounts(await this.#api.getCategories()));
    } catch {
      // the middle column then shows what it showed
    }
  }

  /** A second click on the chosen row clears it; either way the part-spec filters go. */
  toggleCategoryRow(row: Pick<CategoryCount, "category" | "subcategory">): void {
    if (row.category === this.category && row.subcategory === this.subcategory) {
      this.category = this.subcategory = null;
    } else {
      this.category = row.category;
      this.subcategory = row.subcategory;
    }
    this.specFilters = {};
    this.#rerun();
  }

  toggleManufacturer(name: string): void {
    this.manufacturer = this.manufacturer === name ? null : name;
    this.#rerun();
  }

  togglePackage(name: string): void {
    this.pkg = this.pkg === name ? null : name;
    this.#rerun();
  }

  toggleSpecValue(key: string, value: string): void {
    const e = this.entry(key);
    const values = e.values.includes(value) ? e.values.filter((v) => v !== value) : [...e.values, value];
    this.specFilters = { ...this.specFilters, [key]: { ...e, values } };
    this.#rerun();
  }

  /** Commits one range input (on its change event); blank or not a number sets null. */
  setRangeBound(key: string, bound: "min" | "max", text: string): void {
    const e = this.entry(key);
    this.specFilters = { ...this.specFilters, [key]: { ...e, [bound]: parseBound(text) } };
    this.#rerun();
  }

  removeSpecFilter(key: string): void {
    this.specFilters = { ...this.specFilters, [key]: emptySpecFilter(key) };
    this.#rerun();
  }

  removeManufacturer(): void {
    this.manufacturer = null;
    this.#rerun();
  }

  removePackage(): void {
    this.pkg = null;
    this.#rerun();
  }

  /** The subcategory chip: category and subcategory go, and with them the part-spec filters. */
  removeSubcategory(): void {
    this.category = this.subcategory = null;
    this.specFilters = {};
    this.#rerun();
  }

  clearAll(): void {
    this.clear();
    this.#rerun();
  }

  /** Whether a value is among the chosen ones of its key. */
  hasValue(key: string, value: string): boolean {
    return this.specFilters[key]?.values.includes(value) ?? false;
  }

  isActive(key: string): boolean {
    return isSpecActive(this.specFilters[key]);
  }
}
