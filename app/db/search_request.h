#pragma once

// A search, count or facet request read once, where the command's arguments
// are read, into the values the statements use: the typed text trimmed, its
// part number and its FTS5 text; the filters as the statements apply them;
// the sort by its key; the page window as it takes effect. Everything below
// the command (the statements, the answer cache, derived search data) takes
// these values and never reads the page's raw arguments again; each is
// written out as one key (request_key).
//
// The page's arguments as sent (`SearchPartsArgs`, `FilterSet`) stay the
// wire's shape; read_search_request and read_part_query are the only
// readers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/query_filters.h"

namespace qm {

enum class SortKey { stock_desc, stock_asc, price_asc, price_desc, lcsc_asc, mpn_asc };

// The sorts' names in the enum's order (the command rows carry them too).
inline constexpr std::string_view kSortKeyWords[] = {"stock_desc", "stock_asc", "price_asc",
                                                     "price_desc", "lcsc_asc",  "mpn_asc"};

// What a search with another sort than those fails with, followed by the
// text it sent ("Invalid sort: nope"); the command's argument reader refuses
// it, so a search only ever sees one of the sorts or none.
inline constexpr std::string_view kInvalidSort = "Invalid sort: ";

// The sort named exactly "stock_desc", "stock_asc", "price_asc",
// "price_desc", "lcsc_asc" or "mpn_asc"; nothing for any other text.
std::optional<SortKey> parse_sort_key(const OptionalText& name);

// The page size a search answers when none is asked for, and the most it
// answers.
inline constexpr std::int64_t kDefaultPageSize = 50;
inline constexpr std::int64_t kMaxPageSize = 500;

// The page size: absent gives kDefaultPageSize, otherwise clamped to
// 1..kMaxPageSize.
std::int64_t effective_limit(std::optional<std::int64_t> limit);
// The rows to skip: values below 1 give 0.
std::int64_t effective_offset(std::optional<std::int64_t> offset);

// The search command's arguments as the page sends them: the query as
// received, untrimmed; the library it names (none: every open one); the
// page values, none where not given; the sort (none: each way of
// searching's own order); the filter set.
struct SearchPartsArgs {
  std::string query;
  OptionalText library;
  std::optional<std::int64_t> min_stock;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<SortKey> sort;
  FilterSet filters;
};

// A typed text that is not blank, read once.
struct QueryText {
  std::string trimmed;                      // trimmed of White_Space; never empty
  std::optional<std::int64_t> part_number;  // when `trimmed` reads as a part number (part_number_of)
  std::string fts;                          // fts_query(trimmed): the text of "parts_fts MATCH ?"

  friend bool operator==(const QueryText&, const QueryText&) = default;
};

// The text and filters every search, count and facet narrows by.
struct PartQuery {
  // None when the query was absent or blank.
  std::optional<QueryText> text;
  // The filters as the statements apply them: each of the four only when
  // given and not empty; the spec filters that add a clause, in order, with
  // the key trimmed, only the non-empty values, and the bounds only when
  // there are no values. push_filters writes the same clauses for these as
  // for the filters as sent.
  FilterSet filters;
  // Whether the request named any filter, even as empty text or as an
  // unusable spec filter (FilterSet::any of the filters as sent): a search
  // with a blank query then lists the filtered parts.
  bool names_filter = false;
};

// One search, read once.
struct SearchRequest {
  std::string received_query;  // as sent, untrimmed: what the search log shows
  OptionalText library;        // none: every open library
  PartQuery query;
  std::int64_t min_stock = 0;
  std::int64_t limit = kDefaultPageSize;  // effective_limit
  std::int64_t offset = 0;                // effective_offset
  std::optional<SortKey> sort;            // none: each way of searching's own order
};

// The query text read once; none when absent or blank.
std::optional<QueryText> read_query_text(std::string_view query);

// The query and filters of a count or facet (or a search) read once.
PartQuery read_part_query(const OptionalText& query, const FilterSet& filters);

// The search command's arguments read once.
SearchRequest read_search_request(const SearchPartsArgs& args);

// A request as read written out as one text, its key: the answer cache
// keys every kept answer by it (cached_answers.h). Every field is written
// with its length (texts, lists) or a presence byte (optional values), so
// two requests that read differently never share a key, and two that read
// alike always do, whatever the page sent around them (" resistor" and
// "resistor", an empty filter and none).
//
// A key written field after field.
class RequestKey {
 public:
  RequestKey& number(std::int64_t n);
  RequestKey& text(std::string_view t);
  RequestKey& optional_text(const OptionalText& t);
  // The query text as read and the filters as the statements apply them.
  RequestKey& part_query(const PartQuery& q);
  // The search's part query, whether it names a filter, the stock bound,
  // the page window and the sort; not the library (each library keeps its
  // own answers).
  RequestKey& search(const SearchRequest& r);

  // The writers above by the type of the value, for a request read as
  // several values (a command's call, command_call.h). A search is written
  // with the library it names, which search() leaves out.
  RequestKey& value(std::int64_t n) { return number(n); }
  RequestKey& value(const std::string& t) { return text(t); }
  RequestKey& value(const OptionalText& t) { return optional_text(t); }
  RequestKey& value(const PartQuery& q) { return part_query(q); }
  RequestKey& value(const SearchRequest& r) { return optional_text(r.library).search(r); }
  template <class... Values>
  RequestKey& values(const Values&... v) {
    (value(v), ...);
    return *this;
  }

  std::string take() { return std::move(out_); }

 private:
  RequestKey& real(const std::optional<double>& d);
  RequestKey& spec_filters(const std::vector<SpecFilter>& filters);

  std::string out_;
};

std::string request_key(const PartQuery& q);
std::string request_key(const SearchRequest& r);

}  // namespace qm
