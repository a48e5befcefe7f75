// Part search statements and the per-library fall-back chain.
#include "app/db/search.h"

#include <algorithm>

#include "app/db/derived_search.h"
#include "app/db/part_selection.h"

namespace qm {
namespace {

// The mode's FROM-and-WHERE text with its values, then the filters. Answers
// whether the statement fixes the category id (push_category_id).
Result<bool> push_selection(SqlStatement& stmt, const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                            const FilterSet& filters) {
  auto ids = category_ids(db, filters.category, filters.subcategory);
  if (!ids) return ids.error();
  switch (mode.kind) {
    case SearchModeKind::plain:
      stmt.sql += parts_from() + " WHERE p.stock >= ?";
      stmt.params.emplace_back(min_stock);
      break;
    case SearchModeKind::full_text:
      stmt.sql += full_text_from(db) + " WHERE parts_fts MATCH ? AND p.stock >= ?";
      stmt.params.emplace_back(mode.text);
      stmt.params.emplace_back(min_stock);
      break;
    case SearchModeKind::like:
      stmt.sql += parts_from() + " WHERE p.stock >= ?";
      stmt.params.emplace_back(min_stock);
      push_text_match(stmt, mode.text);
      break;
    case SearchModeKind::lcsc:
      stmt.sql += parts_from() + " WHERE p.lcsc = ? AND p.stock >= ?";
      stmt.params.emplace_back(mode.number);
      stmt.params.emplace_back(min_stock);
      break;
  }
  push_filters(stmt, filters, db.has_range);
  push_category_id(stmt, *ids);
  return *ids && (*ids)->size() == 1;
}

// With the category id fixed, SQLite walks the category's index backwards
// for a stock order from high to low, which gives parts of equal stock in
// the reverse of the index's order; sorting the whole category, as it did
// without the id, kept the index's order. Naming the index's further
// columns keeps that order: SQLite then sorts only each run of equal stock
// and still stops after the page.
constexpr const char* kStockTies = ", p.manufacturer_id, p.package, p.lcsc";

// The order of a search that names no sort: full-text rank, else stock
// from high to low.
std::optional<SortKey> default_sort(SearchModeKind kind) {
  if (kind == SearchModeKind::full_text) return std::nullopt;
  return SortKey::stock_desc;
}

// The ways of searching `req`, in the order they are tried: the part number
// (when the query reads as one), the full-text query, the text match. A
// blank query has one, the filtered list, when the request names any
// filter, and none otherwise.
std::vector<SearchMode> search_modes(const SearchRequest& req) {
  const std::optional<QueryText>& t = req.query.text;
  if (!t) {
    if (req.query.names_filter) return {SearchMode::plain()};
    return {};
  }
  std::vector<SearchMode> modes;
  if (t->part_number) modes.push_back(SearchMode::lcsc(*t->part_number));
  modes.push_back(SearchMode::full_text(t->fts));
  modes.push_back(SearchMode::like(t->trimmed));
  return modes;
}

// How many rows the mode selects, counting no further than `bound`.
Result<std::int64_t> count_selected(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                                    const FilterSet& filters, std::int64_t bound) {
  SqlStatement stmt{"SELECT COUNT(*) FROM (SELECT 1 ", {}};
  if (auto st = push_selection(stmt, db, mode, min_stock, filters); !st) return st.error();
  stmt.sql += " LIMIT ?)";
  stmt.params.emplace_back(bound);
  auto connection = db.lease();
  auto prepared = SqliteStmt::prepare(*connection, stmt.sql);
  if (!prepared) return prepared.error();
  if (auto st = prepared->bind_all(stmt.params); !st) return st.error();
  auto row = prepared->step();
  if (!row) return row.error();
  return *row ? prepared->int_or(0, 0) : 0;
}

// Whether FTS5 accepts the query text, without ranking its matches; fails
// only when the check ran out of time.
Result<bool> full_text_accepted(const PartsDb& db, const std::string& fts) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT 1 FROM parts_fts WHERE parts_fts MATCH ? LIMIT 1");
  if (!stmt || !stmt->bind(1, SqlValue{fts})) return false;
  auto row = stmt->step();
  if (!row && is_query_stop(row.error())) return row.error();
  return row.ok();
}

}  // namespace

const char* order_by_text(SortKey key) {
  switch (key) {
    case SortKey::stock_desc: return "p.stock DESC";
    case SortKey::stock_asc: return "p.stock ASC";
    case SortKey::price_asc: return "p.unit_price IS NULL, p.unit_price ASC";
    case SortKey::price_desc: return "p.unit_price DESC";
    case SortKey::lcsc_asc: return "p.lcsc ASC";
    case SortKey::mpn_asc: return "p.mfr ASC";
  }
  return "p.stock DESC";
}

Result<SearchStatement> search_statement(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                                         std::int64_t limit, std::int64_t offset, std::optional<SortKey> sort,
                                         const FilterSet& filters) {
  SearchStatement out{{"SELECT " + std::string(PART_COLUMNS) + db.source_cols + " ", {}}, false};
  SqlStatement& stmt = out.statement;
  auto fixed_category = push_selection(stmt, db, mode, min_stock, filters);
  if (!fixed_category) return fixed_category.error();
  const auto key = sort ? sort : default_sort(mode.kind);
  stmt.sql += " ORDER BY ";
  stmt.sql += key ? order_by_text(*key) : "fts.rank";
  if (*fixed_category && mode.kind != SearchModeKind::full_text && key == SortKey::stock_desc) {
    stmt.sql += kStockTies;
    out.ties_named = true;
  }
  stmt.sql += " LIMIT ? OFFSET ?";
  stmt.params.emplace_back(limit);
  stmt.params.emplace_back(offset);
  return out;
}

Result<PartRecords> run_search(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock, std::int64_t limit,
                               std::int64_t offset, std::optional<SortKey> sort, const FilterSet& filters) {
  auto built = search_statement(db, mode, min_stock, limit, offset, sort, filters);
  if (!built) return built.error();
  // Stock-ordered rows of a full-text query, and of a listing narrowed by
  // spec values or ranges (which the statement tests part by part in stock
  // order), come from the derived data when it can give them.
  const auto key = sort ? sort : default_sort(mode.kind);
  const bool by_stock = key == SortKey::stock_desc || key == SortKey::stock_asc;
  if (by_stock && (mode.kind == SearchModeKind::full_text ||
                   (mode.kind == SearchModeKind::plain && !filters.spec_filters.empty()))) {
    const auto fts = mode.kind == SearchModeKind::full_text ? std::optional(mode.text) : std::nullopt;
    if (auto rows = derived_stock_rows(db, built->statement, built->ties_named, key == SortKey::stock_asc, fts,
                                       min_stock, limit, offset, filters)) {
      return answered_from_derived_data("search", std::move(*rows));
    }
  }

  auto connection = db.lease();
  PartRecords rows;
  if (auto st = for_each_row(*connection, built->statement, [&](const SqliteStmt& s) { rows.add(part_row_fields(s)); });
      !st) {
    return st.error();
  }
  return rows;
}

Result<PartRecords> search_library(const PartsDb& db, const SearchRequest& req) {
  const auto run = [&](const SearchMode& mode) {
    return run_search(db, mode, req.min_stock, req.limit, req.offset, req.sort, req.query.filters);
  };
  for (const SearchMode& mode : search_modes(req)) {
    auto rows = run(mode);
    switch (mode.kind) {
      case SearchModeKind::lcsc:
        if (rows && !rows->empty()) return rows;
        break;
      case SearchModeKind::full_text:
        // A query stopped for its time would only be stopped again as a
        // text match; one stopped as no longer wanted is not wanted as one.
        if (rows || is_query_stop(rows.error())) return rows;
        break;
      case SearchModeKind::plain:
      case SearchModeKind::like: return rows;
    }
  }
  return PartRecords{};
}

Result<LibraryPage> search_library_page(const PartsDb& db, const SearchRequest& req) {
  if (req.offset == 0) {
    auto rows = search_library(db, req);
    if (!rows) return rows.error();
    return LibraryPage{std::move(*rows), 0};
  }

  // Choose the way of searching as the first page does, cheaply: the part
  // number when it finds a row, the full-text query when FTS5 accepts it.
  const std::vector<SearchMode> modes = search_modes(req);
  if (modes.empty()) return LibraryPage{};
  std::optional<SearchMode> mode;
  for (const SearchMode& candidate : modes) {
    if (candidate.kind == SearchModeKind::lcsc) {
      auto hit = run_search(db, candidate, req.min_stock, 1, 0, std::nullopt, req.query.filters);
      if (!hit || hit->empty()) continue;
    } else if (candidate.kind == SearchModeKind::full_text) {
      auto accepted = full_text_accepted(db, candidate.text);
      if (!accepted) return accepted.error();
      if (!*accepted) continue;
    }
    mode = candidate;
    break;
  }

  auto rows = run_search(db, *mode, req.min_stock, req.limit, req.offset, req.sort, req.query.filters);
  if (!rows && !is_query_stop(rows.error()) && mode->kind == SearchModeKind::full_text) {
    mode = modes.back();
    rows = run_search(db, *mode, req.min_stock, req.limit, req.offset, req.sort, req.query.filters);
  }
  if (!rows) return rows.error();
  if (!rows->empty()) return LibraryPage{std::move(*rows), req.offset};
  auto count = count_selected(db, *mode, req.min_stock, req.query.filters, req.offset);
  if (!count) return count.error();
  return LibraryPage{{}, *count};
}

Result<std::optional<SqlStatement>> search_statement_of(const PartsDb& db, const SearchRequest& req,
                                                        SearchModeKind kind) {
  for (const SearchMode& mode : search_modes(req)) {
    if (mode.kind != kind) continue;
    auto built = search_statement(db, mode, req.min_stock, req.limit, req.offset, req.sort, req.query.filters);
    if (!built) return built.error();
    return std::optional(std::move(built->statement));
  }
  return std::optional<SqlStatement>();
}

}  // namespace qm
