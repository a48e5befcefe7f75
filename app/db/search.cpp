// Part search statements and the per-library fall-back chain.
#include "app/db/search.h"

#include <algorithm>

#include "app/common/part_number.h"
#include "app/common/text.h"

namespace qm {
namespace {

constexpr const char* kPlainFrom =
    "FROM parts p JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON p.manufacturer_id = m.id "
    "WHERE p.stock >= ?";
// After FROM and the library's full-text join.
constexpr const char* kFullTextRest =
    " JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON p.manufacturer_id = m.id WHERE parts_fts "
    "MATCH ? AND p.stock >= ?";
constexpr const char* kLikeFrom =
    "FROM parts p JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON p.manufacturer_id = m.id "
    "WHERE p.stock >= ? AND (p.mfr LIKE ? OR p.description LIKE ?)";
constexpr const char* kLcscFrom =
    "FROM parts p JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON p.manufacturer_id = m.id "
    "WHERE p.lcsc = ? AND p.stock >= ?";

// The mode's FROM-and-WHERE text with its values, then the filters. Answers
// whether the statement fixes the category id (push_category_id).
Result<bool> push_selection(SqlStatement& stmt, const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                            const FilterSet& filters) {
  auto ids = category_ids(db, filters.category, filters.subcategory);
  if (!ids) return fail(ids.error());
  switch (mode.kind) {
    case SearchModeKind::Plain:
      stmt.sql += kPlainFrom;
      stmt.params.emplace_back(min_stock);
      break;
    case SearchModeKind::FullText:
      stmt.sql += "FROM ";
      stmt.sql += db.full_text_parts_join();
      stmt.sql += kFullTextRest;
      stmt.params.emplace_back(mode.text);
      stmt.params.emplace_back(min_stock);
      break;
    case SearchModeKind::Like: {
      stmt.sql += kLikeFrom;
      const std::string pattern = "%" + mode.text + "%";
      stmt.params.emplace_back(min_stock);
      stmt.params.emplace_back(pattern);
      stmt.params.emplace_back(pattern);
      break;
    }
    case SearchModeKind::Lcsc:
      stmt.sql += kLcscFrom;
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

const char* default_order(SearchModeKind kind) { return kind == SearchModeKind::FullText ? "fts.rank" : "p.stock DESC"; }

// How many rows the mode selects, counting no further than `bound`.
Result<std::int64_t> count_selected(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                                    const FilterSet& filters, std::int64_t bound) {
  SqlStatement stmt{"SELECT COUNT(*) FROM (SELECT 1 ", {}};
  if (auto st = push_selection(stmt, db, mode, min_stock, filters); !st) return fail(st.error());
  stmt.sql += " LIMIT ?)";
  stmt.params.emplace_back(bound);
  auto connection = db.lease();
  auto prepared = SqliteStmt::prepare(*connection, stmt.sql);
  if (!prepared) return fail(prepared.error());
  if (auto st = prepared->bind_all(stmt.params); !st) return fail(st.error());
  auto row = prepared->step();
  if (!row) return fail(row.error());
  return *row ? prepared->int_or(0, 0) : 0;
}

// Whether FTS5 accepts the query text, without ranking its matches; fails
// only when the check ran out of time.
Result<bool> full_text_accepted(const PartsDb& db, const std::string& fts) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT 1 FROM parts_fts WHERE parts_fts MATCH ? LIMIT 1");
  if (!stmt || !stmt->bind(1, SqlValue{fts})) return false;
  auto row = stmt->step();
  if (!row && is_budget_stop(row.error())) return fail(row.error());
  return row.ok();
}

}  // namespace

std::optional<SortKey> parse_sort_key(const OptionalText& name) {
  if (!name) return std::nullopt;
  static constexpr std::pair<std::string_view, SortKey> kNames[] = {
      {"stock_desc", SortKey::StockDesc}, {"stock_asc", SortKey::StockAsc}, {"price_asc", SortKey::PriceAsc},
      {"price_desc", SortKey::PriceDesc}, {"lcsc_asc", SortKey::LcscAsc},   {"mpn_asc", SortKey::MpnAsc},
  };
  for (const auto& [text, key] : kNames) {
    if (*name == text) return key;
  }
  return std::nullopt;
}

const char* order_by_text(SortKey key) {
  switch (key) {
    case SortKey::StockDesc: return "p.stock DESC";
    case SortKey::StockAsc: return "p.stock ASC";
    case SortKey::PriceAsc: return "p.unit_price IS NULL, p.unit_price ASC";
    case SortKey::PriceDesc: return "p.unit_price DESC";
    case SortKey::LcscAsc: return "p.lcsc ASC";
    case SortKey::MpnAsc: return "p.mfr ASC";
  }
  return "p.stock DESC";
}

std::int64_t effective_limit(std::optional<std::int64_t> limit) { return limit ? std::clamp<std::int64_t>(*limit, 1, 500) : 50; }

std::int64_t effective_offset(std::optional<std::int64_t> offset) { return offset && *offset >= 1 ? *offset : 0; }

Result<PartRecords> run_search(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock, std::int64_t limit,
                               std::int64_t offset, const OptionalText& sort, const FilterSet& filters) {
  SqlStatement stmt{"SELECT " + std::string(PART_COLUMNS) + db.source_cols + " ", {}};
  auto fixed_category = push_selection(stmt, db, mode, min_stock, filters);
  if (!fixed_category) return fail(fixed_category.error());
  const auto key = parse_sort_key(sort);
  const std::string_view order = key ? order_by_text(*key) : default_order(mode.kind);
  stmt.sql += " ORDER BY ";
  stmt.sql += order;
  if (*fixed_category && mode.kind != SearchModeKind::FullText && order == "p.stock DESC") stmt.sql += kStockTies;
  stmt.sql += " LIMIT ? OFFSET ?";
  stmt.params.emplace_back(limit);
  stmt.params.emplace_back(offset);

  auto connection = db.lease();
  PartRecords rows;
  if (auto st = for_each_row(*connection, stmt, [&](const SqliteStmt& s) { rows.add(part_row_fields(s)); }); !st) {
    return fail(st.error());
  }
  return rows;
}

namespace {

// The page values a statement uses.
struct PageWindow {
  std::int64_t min_stock;
  std::int64_t limit;
  std::int64_t offset;
};

PageWindow page_window(const SearchRequest& req) {
  return {req.min_stock.value_or(0), effective_limit(req.limit), effective_offset(req.offset)};
}

}  // namespace

Result<PartRecords> search_library(const PartsDb& db, const SearchRequest& req) {
  const std::string t(trim_white_space(req.query));
  const PageWindow w = page_window(req);
  const auto run = [&](const SearchMode& mode) {
    return run_search(db, mode, w.min_stock, w.limit, w.offset, req.sort, req.filters);
  };
  if (t.empty()) {
    if (req.filters.any()) return run(SearchMode::plain());
    return PartRecords{};
  }
  if (auto number = part_number_of(t)) {
    auto rows = run(SearchMode::lcsc(*number));
    if (rows && !rows->empty()) return rows;
  }
  auto rows = run(SearchMode::full_text(fts_query(t)));
  // A query stopped for its time would only be stopped again as a text match.
  if (rows || is_budget_stop(rows.error())) return rows;
  return run(SearchMode::like(t));
}

Result<LibraryPage> search_library_page(const PartsDb& db, const SearchRequest& req) {
  const PageWindow w = page_window(req);
  if (w.offset == 0) {
    auto rows = search_library(db, req);
    if (!rows) return fail(rows.error());
    return LibraryPage{std::move(*rows), 0};
  }

  // Choose the way of searching as the first page does, cheaply.
  const std::string t(trim_white_space(req.query));
  std::optional<SearchMode> mode;
  if (t.empty()) {
    if (!req.filters.any()) return LibraryPage{};
    mode = SearchMode::plain();
  } else {
    if (auto number = part_number_of(t)) {
      auto hit = run_search(db, SearchMode::lcsc(*number), w.min_stock, 1, 0, std::nullopt, req.filters);
      if (hit && !hit->empty()) mode = SearchMode::lcsc(*number);
    }
    if (!mode) {
      std::string fts = fts_query(t);
      auto accepted = full_text_accepted(db, fts);
      if (!accepted) return fail(accepted.error());
      if (*accepted) mode = SearchMode::full_text(std::move(fts));
    }
  }

  auto rows = mode ? run_search(db, *mode, w.min_stock, w.limit, w.offset, req.sort, req.filters)
                   : Result<PartRecords>(fail(""));
  if (!rows && !is_budget_stop(rows.error()) && (!mode || mode->kind == SearchModeKind::FullText)) {
    mode = SearchMode::like(t);
    rows = run_search(db, *mode, w.min_stock, w.limit, w.offset, req.sort, req.filters);
  }
  if (!rows) return fail(rows.error());
  if (!rows->empty()) return LibraryPage{std::move(*rows), w.offset};
  auto count = count_selected(db, *mode, w.min_stock, req.filters, w.offset);
  if (!count) return fail(count.error());
  return LibraryPage{{}, *count};
}

}  // namespace qm
