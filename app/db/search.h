#pragma once

// Part search within one library: the ways a statement selects parts
// (`SearchMode`), the sort orders' SQL (the keys are read with the request,
// search_request.h), one statement (`run_search`),
// the per-library choice of part-number lookup, full-text query and text
// match (`search_library`), and a paged variant that tells how many of the
// library's own rows an offset skipped, so several libraries page as one
// list. The command around it (app/commands) takes the libraries lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/result.h"
#include "app/db/part.h"
#include "app/db/parts_db.h"
#include "app/db/query_filters.h"
#include "app/db/search_request.h"

namespace qm {

enum class SearchModeKind { plain, full_text, like, lcsc };

struct SearchMode {
  SearchModeKind kind = SearchModeKind::plain;
  std::string text;         // full_text: the FTS5 query; like: the user's text
  std::int64_t number = 0;  // lcsc: the part number

  static SearchMode plain() { return {}; }
  static SearchMode full_text(std::string q) { return {SearchModeKind::full_text, std::move(q), 0}; }
  static SearchMode like(std::string t) { return {SearchModeKind::like, std::move(t), 0}; }
  static SearchMode lcsc(std::int64_t n) { return {SearchModeKind::lcsc, {}, n}; }
};

// The ORDER BY text of a sort: its column, then the part number.
const char* order_by_text(SortKey key);

// The statement of one search: the mode's selection, the filters, the
// order (sort, else the mode's default) and LIMIT/OFFSET, with its values.
Result<SqlStatement> search_statement(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                                      std::int64_t limit, std::int64_t offset, std::optional<SortKey> sort,
                                      const FilterSet& filters);

// The statement of `req` searched the way `kind` (one of the ways the
// request is tried, see search_library): what the query benchmark runs bare
// beside the command. Nothing when the request is not tried that way.
Result<std::optional<SqlStatement>> search_statement_of(const PartsDb& db, const SearchRequest& req,
                                                        SearchModeKind kind);

// Runs one search's statement (search_statement), or answers its rows from
// the library's derived data when it is built (derived_rows.h); the rows are written straight into their JSON
// records. SQLite's error text on failure.
Result<PartRecords> run_search(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                               std::int64_t limit, std::int64_t offset, std::optional<SortKey> sort,
                               const FilterSet& filters);

// Blank query: the filtered list when the request names any filter, else no
// rows (no statement). Otherwise the part number when it finds a row, else
// the full-text query (even with no rows), else the text match. Ordered by
// the request's sort, else by each way's own order. The request's library
// is the command's to choose; it is not read here.
Result<PartRecords> search_library(const PartsDb& db, const SearchRequest& req);

struct LibraryPage {
  PartRecords rows;
  // How many of this library's matches the request's offset passed over.
  std::int64_t skipped = 0;
};

// As search_library, but the way of searching is chosen as for the first
// page (so every page of a query reads the same result list) and the answer
// says how much of the offset this library used up.
Result<LibraryPage> search_library_page(const PartsDb& db, const SearchRequest& req);

}  // namespace qm
