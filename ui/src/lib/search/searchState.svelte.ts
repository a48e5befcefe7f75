// The search of the middle column: the query with its debounce and minimum
// length, the first page, the further pages fetched while scrolling, the sort,
// and category browsing. Owns the filter state, whose toggles run the search
// again.
//
// Every run search and every return to all categories bumps the generation;
// an answer (first page, further page or counts) that arrives for an older
// generation is dropped, so the last search started is the one shown. Every
// call carries its search's generation, so the back end stops the calls of
// older ones as soon as a newer one arrives; those fail, and the failure is
// dropped like any stale answer.

import type { Bindings } from "../api/bindings.ts";
import { wordsOf } from "../api/commands.ts";
import { partKey } from "../api/partKey.ts";
import type { Part, SortKey } from "../api/types.ts";
import { FilterState } from "../filters/filterState.svelte.ts";

export const PAGE_SIZE = 100;
export const DEBOUNCE_MS = 200;
export const MIN_QUERY = 2;

type SearchApi = Pick<
  Bindings,
  "searchParts" | "getCategories" | "getManufacturers" | "getPackages" | "getCategoryFacets" | "getSpecValueFacets"
>;

/** The sort control's entries: the command's sort words, in the command's order. */
export const SORT_KEYS = wordsOf("search_parts", "sort");

export interface SearchHooks {
  /** A failed first page: its text goes to the page's error text. */
  onError?: (text: string) => void;
  /** A row was chosen (the detail column fetches it). */
  onSelect?: (part: Part | null) => void;
  /** A first page with rows replaced the list (the page shows it at its next render). */
  onRows?: () => void;
}

export class SearchState {
  query = $state("");
  results = $state.raw<Part[]>([]);
  selected = $state.raw<Part | null>(null);
  searching = $state(false);
  loadingMore = $state(false);
  exhausted = $state(false);
  sort = $state<SortKey>("stock_desc");
  /** Grows whenever a new first page replaces the rows (the list then starts at its top). */
  listVersion = $state(0);
  readonly filters: FilterState;

  #generation = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #api: SearchApi;
  #hooks: SearchHooks;

  constructor(api: SearchApi, hooks: SearchHooks = {}) {
    this.#api = api;
    this.#hooks = hooks;
    this.filters = new FilterState(api, () => void this.runSearch());
  }

  get generation(): number {
    return this.#generation;
  }

  /** A category is chosen and nothing (or too little) is typed. */
  get browsing(): boolean {
    return this.filters.category !== null && this.#terms.length < MIN_QUERY;
  }

  /** The middle column shows the category browser (or the empty state that stands for it). */
  get showBrowser(): boolean {
    return this.results.length === 0 && this.query.length < MIN_QUERY && !this.filters.anyActive;
  }

  /** A search waits for its debounce or its answer (the page's idle preparations wait meanwhile). */
  get pending(): boolean {
    return this.#timer !== null || this.searching;
  }

  /** Each input event restarts the 200 ms timer; when it fires the filters go and the search runs. */
  input(text: string): void {
    this.query = text;
    this.cancelDebounce();
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.filters.clear();
      void this.runSearch();
    }, DEBOUNCE_MS);
  }

  cancelDebounce(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  select(part: Part | null): void {
    this.selected = part;
    this.#hooks.onSelect?.(part);
  }

  isSelected(part: Part): boolean {
    return this.selected !== null && this.selected.lcsc === part.lcsc && this.selected.source === part.source;
  }

  async runSearch(): Promise<void> {
    const q = this.#terms;
    const g = ++this.#generation;
    this.exhausted = false;
    if (!this.#shown) {
      this.results = [];
      this.searching = false;
      this.select(null);
      this.filters.emptyCounts();
      return;
    }
    const current = () => g === this.#generation;
    this.searching = true;
    try {
      const rows = await this.#fetch(q, 0, g);
      if (!current()) return;
      this.results = rows;
      this.listVersion++;
      this.exhausted = rows.length < PAGE_SIZE;
      if (rows.length > 0) this.#hooks.onRows?.();
      await this.filters.loadFacets(q, current, g);
    } catch (e) {
      if (current()) this.#hooks.onError?.(String(e));
    } finally {
      if (current()) this.searching = false;
    }
  }

  /** Fetches the next page; returns whether the caller should look at the sentinel again. */
  async loadMore(): Promise<boolean> {
    if (this.loadingMore || this.exhausted || this.searching || this.results.length === 0) return false;
    const q = this.#terms;
    const g = this.#generation;
    this.loadingMore = true;
    try {
      const rows = await this.#fetch(q, this.results.length, g);
      if (g !== this.#generation) return false;
      if (rows.length < PAGE_SIZE) this.exhausted = true;
      const seen = new Set(this.results.map(partKey));
      const fresh = rows.filter((r) => !seen.has(partKey(r)));
      if (fresh.length === 0) this.exhausted = true;
      else this.results = [...this.results, ...fresh];
    } catch {
      if (g === this.#generation) this.exhausted = true;
    } finally {
      this.loadingMore = false;
    }
    return g === this.#generation && !this.exhausted;
  }

  /**
   * The installed libraries changed (an install, update or removal): a shown
   * search runs again, so its rows and counts come from what is installed
   * now and a page fetched later does not continue the old list. Nothing
   * happens when no search is shown.
   */
  refresh(): void {
    if (this.#shown) void this.runSearch();
  }

  /** A search is shown: a query long enough, or an active filter. */
  get #shown(): boolean {
    return this.#terms.length >= MIN_QUERY || this.filters.anyActive;
  }

  /**
   * The query without the blanks around it: what the minimum length is
   * counted on, and the text the search and its counts send (the back end
   * trims it again as it reads it).
   */
  get #terms(): string {
    return this.query.trim();
  }

  setSort(sort: SortKey): void {
    this.sort = sort;
    void this.runSearch();
  }

  /** From the category browser: an empty query and that category alone. */
  browseCategory(category: string, subcategory: string | null): void {
    this.cancelDebounce();
    this.query = "";
    this.filters.selectCategoryOnly(category, subcategory);
    this.select(null);
    void this.runSearch();
  }

  backToAllCategories(): void {
    this.cancelDebounce();
    this.query = "";
    this.filters.clear();
    this.results = [];
    this.select(null);
    this.#generation++;
    this.exhausted = false;
    this.searching = false;
  }

  #fetch(q: string, offset: number, generation: number): Promise<Part[]> {
    return this.#api.searchParts({
      ...this.filters.scope(q, generation),
      minStock: 0,
      limit: PAGE_SIZE,
      offset,
      sort: this.sort,
    });
  }
}
