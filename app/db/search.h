#pragma once

// Part search within one library: the ways a statement selects parts
// (`SearchMode`), the sort options (`SortKey`), one statement (`run_search`),
// the per-library choice of part-number lookup, full-text query and text
// match (`search_library`), and a paged variant that tells how many of the
// library's own rows an offset skipped, so several libraries page as one
// list. The command around it (app/commands) takes the libraries lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/closed_words.h"
#include "app/common/result.h"
#include "app/db/part.h"
#include "app/db/parts_db.h"
#include "app/db/query_filters.h"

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

enum class SortKey { stock_desc, stock_asc, price_asc, price_desc, lcsc_asc, mpn_asc };

// The sorts' names in the enum's order (the command rows carry them too).
inline constexpr std::string_view kSortKeyWords[] = {"stock_desc", "stock_asc", "price_asc",
                                                     "price_desc", "lcsc_asc",  "mpn_asc"};

// The sort named exactly "stock_desc", "stock_asc", "price_asc",
// "price_desc", "lcsc_asc" or "mpn_asc"; nothing for any other text, which
// the search then treats as no sort (the mode's own order). Commands parse
// the wire's text once with it and pass the key down.
std::optional<SortKey> parse_sort_key(const OptionalText& name);
const char* order_by_text(SortKey key);

// The page size a search answers when none is asked for, and the most it
// answers.
inline constexpr std::int64_t kDefaultPageSize = 50;
inline constexpr std::int64_t kMaxPageSize = 500;

// A search as the page asks for it (the search command's arguments): the
// query as received, untrimmed; the library it names (none: every open one;
// the command chooses the libraries, a library's own search ignores it); the
// page values as sent, none where not given (no lowest stock; the page size
// and the rows to skip as effective_limit and effective_offset make them);
// the sort's name as sent (the command parses it once with parse_sort_key
// and passes the key down; the searches below do not read it); the filter
// set.
struct SearchRequest {
  std::string query;
  OptionalText library;
  std::optional<std::int64_t> min_stock;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  OptionalText sort;
  FilterSet filters;
};

// The page size: absent gives kDefaultPageSize, otherwise clamped to
// 1..kMaxPageSize.
std::int64_t effective_limit(std::optional<std::int64_t> limit);
// The rows to skip: values below 1 give 0.
std::int64_t effective_offset(std::optional<std::int64_t> offset);

// One statement: the mode's selection, the filters, the order (sort, else
// the mode's default) and LIMIT/OFFSET; the rows are written straight into
// their JSON records. SQLite's error text on failure.
Result<PartRecords> run_search(const PartsDb& db, const SearchMode& mode, std::int64_t min_stock,
                               std::int64_t limit, std::int64_t offset, std::optional<SortKey> sort,
                               const FilterSet& filters);

// Blank query: the filtered list when any filter is given, else no rows (no
// statement). Otherwise the part number when it finds a row, else the
// full-text query (even with no rows), else the text match. Ordered by
// `sort`, else by each way's own order.
Result<PartRecords> search_library(const PartsDb& db, const SearchRequest& req, std::optional<SortKey> sort);

struct LibraryPage {
  PartRecords rows;
  // How many of this library's matches the request's offset passed over.
  std::int64_t skipped = 0;
};

// As search_library, but the way of searching is chosen as for the first
// page (so every page of a query reads the same result list) and the answer
// says how much of the offset this library used up.
Result<LibraryPage> search_library_page(const PartsDb& db, const SearchRequest& req, std::optional<SortKey> sort);

}  // namespace qm
