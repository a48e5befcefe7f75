// Part search statements and the per-library fall-back chain.
#include "app/db/search.h"

#include <algorithm>

#include "app/db/derived_answer.h"
#include "app/db/derived_rows.h"
#include "app/db/part_selection.h"

namespace qm {
namespace {

// The mode's FROM-and-WHERE text with its values, then the filters.
Status push_selection(SqlStatement& stmt, const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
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
  return ok_status();
}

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

}  // namespace

const char* order_by_text(SortKey key) {
  // Each order ends with the part number, which no two parts share, so
  // rows of equal stock, price or part number of the maker come in one
  // order whatever plan SQLite chooses, and the derived data gives the
  // same order by construction.
  switch (key) {
    case SortKey::stock_desc: return "p.stock DESC, p.lcsc";
    case SortKey::stock_asc: return "p.stock ASC, p.lcsc";
    case SortKey::price_asc: return "p.unit_price IS NULL, p.unit_price ASC, p.lcsc";
    case SortKey::price_desc: return "p.unit_price DESC, p.lcsc";
    case SortKey::lcsc_asc: return "p.lcsc ASC";
    case SortKey::mpn_asc: return "p.mfr ASC, p.lcsc";
  }
  return "p.stock DESC, p.lcsc";
}

// A full-text query's own order: its rank, equal ranks by part number.
constexpr const char* kRankOrder = "fts.rank, p.lcsc";

Result<SqlStatement> search_statement(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                                      std::int64_t limit, std::int64_t offset, std::optional<SortKey> sort,
                                      const FilterSet& filters) {
  SqlStatement stmt{"SELECT " + std::string(PART_COLUMNS) + db.source_cols + " ", {}};
  if (auto st = push_selection(stmt, db, mode, min_stock, filters); !st) return st.error();
  const auto key = sort ? sort : default_sort(mode.kind);
  stmt.sql += " ORDER BY ";
  stmt.sql += key ? order_by_text(*key) : kRankOrder;
  stmt.sql += " LIMIT ? OFFSET ?";
  stmt.params.emplace_back(limit);
  stmt.params.emplace_back(offset);
  return stmt;
}

Result<PartRecords> run_search(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock, std::int64_t limit,
                               std::int64_t offset, std::optional<SortKey> sort, const FilterSet& filters) {
  // Sorted rows of a full-text query and of a filtered listing come from
  // the derived data when it is built; a text FTS5 rejects, the rank order
  // and the text match are the statement's.
  const auto key = sort ? sort : default_sort(mode.kind);
  if (key && (mode.kind == SearchModeKind::full_text || mode.kind == SearchModeKind::plain)) {
    const auto fts = mode.kind == SearchModeKind::full_text ? std::optional(mode.text) : std::nullopt;
    if (auto rows = derived_rows(db, {fts, filters, min_stock, *key, limit, offset})) {
      return answered_from_derived_data("search", std::move(*rows));
    }
  }
  auto built = search_statement(db, mode, min_stock, limit, offset, sort, filters);
  if (!built) return built.error();
  auto connection = db.lease();
  PartRecords rows;
  if (auto st = for_each_row(*connection, *built, [&](const SqliteStmt& s) { rows.add(part_row_fields(s)); }); !st) {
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

  // Choose the way of searching as the first page does: the part number
  // when it finds a row, else the next way; a full-text query that FTS5
  // rejects falls to the text match, as it does there.
  const std::vector<SearchMode> modes = search_modes(req);
  if (modes.empty()) return LibraryPage{};
  std::optional<SearchMode> mode;
  for (const SearchMode& candidate : modes) {
    if (candidate.kind == SearchModeKind::lcsc) {
      auto hit = run_search(db, candidate, req.min_stock, 1, 0, std::nullopt, req.query.filters);
      if (!hit || hit->empty()) continue;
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
    return std::optional(std::move(*built));
  }
  return std::optional<SqlStatement>();
}

}  // namespace qm
