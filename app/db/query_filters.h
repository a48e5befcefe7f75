#pragma once

// The building blocks that the search and the counts share: the statement
// under construction (SQL text plus the values for its "?" in order), the
// filter set (the four simple filters and the part-spec filters), and the
// FTS5 query text.
// Only fixed texts of this file go into the SQL; every outside value is a
// bound parameter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/result.h"
#include "app/db/parts_db.h"
#include "app/db/spec_filter.h"
#include "app/db/sqlite.h"

namespace qm {

struct SqlStatement {
  std::string sql;
  std::vector<SqlValue> params;
};

// Prepares `stmt` on `connection` (or takes the statement the connection
// keeps for its text), binds its values and hands every row to `each`.
template <class Each>
Status for_each_row(const SqliteDb& connection, const SqlStatement& stmt, Each each) {
  auto prepared = connection.prepare_cached(stmt.sql);
  if (!prepared) return prepared.error();
  if (auto st = prepared->bind_all(stmt.params); !st) return st.error();
  for (;;) {
    auto row = prepared->step();
    if (!row) return row.error();
    if (!*row) return ok_status();
    each(*prepared);
  }
}

// The same, reading every row with `read` into a list.
template <class Row, class Read>
Result<std::vector<Row>> collect_rows(const SqliteDb& connection, const SqlStatement& stmt, Read read) {
  std::vector<Row> rows;
  if (auto st = for_each_row(connection, stmt, [&](const SqliteStmt& s) { rows.push_back(read(s)); }); !st) {
    return st.error();
  }
  return rows;
}

using OptionalText = std::optional<std::string>;

// What a search or a count is narrowed by, as the page sent it: one value
// from the argument reader down to the statement builders.
struct FilterSet {
  OptionalText manufacturer, category, subcategory, package;
  std::vector<SpecFilter> spec_filters;

  // Any of the four given (even as empty text), or a spec filter.
  bool any() const;
};

// Appends " AND m.name = ?", " AND c.category = ?", " AND c.subcategory = ?"
// and " AND p.package = ?", in this order, each only for a value that is
// given and not empty (not trimmed), binding the value as text; then the
// spec filters as push_spec_filters does.
void push_filters(SqlStatement& stmt, const FilterSet& filters, bool has_range);

// The ids of the category rows that the category and subcategory filters
// select (each applied when given and not empty, as push_filters applies
// them), in id order; nothing when neither applies. SQLite's error text on
// failure.
Result<std::optional<std::vector<std::int64_t>>> category_ids(const PartsDb& db, const OptionalText& category,
                                                              const OptionalText& subcategory);

// When the filters select exactly one category row, appends
// " AND p.category_id = CAST(? AS INTEGER)" with its id. It narrows nothing
// (the filters on c say the same through the join) but lets SQLite start
// from the parts of that category in an index led by category_id, in stock
// order, instead of sorting the whole category. The cast compares as the
// join does, also for a column without a declared type.
void push_category_id(SqlStatement& stmt, const std::optional<std::vector<std::int64_t>>& ids);

// Appends one EXISTS clause over part_specs per usable filter: a value list
// (its non-empty values) wins over the bounds; bounds compare the range
// columns when `has_range`, else value_num. A filter whose trimmed key is
// empty, or with neither values nor bounds, adds nothing.
void push_spec_filters(SqlStatement& stmt, const std::vector<SpecFilter>& filters, bool has_range);

// " AND (p.mfr LIKE ? OR p.description LIKE ?)" with "%t%" for both: the
// text match the searches and counts fall back to when FTS5 rejects a query.
void push_text_match(SqlStatement& stmt, std::string_view t);

// One FTS5 term: a token with '"', '*' or ':' unchanged (the user's own
// FTS5 syntax); "C"/"c" followed by digits only gives the digits and "*"; a
// token of characters FTS5 takes in a bare word (ASCII letters and digits,
// "_", anything outside ASCII) the token and "*". Any other token ("4.7k",
// "SOT-23", "1%") goes as a quoted string, which FTS5 cuts into words as it
// cut the indexed text and matches as a phrase, followed by "*" only when
// the token ends in a letter or a digit: "4.7k" gives "\"4.7k\"*", but "1%"
// gives "\"1%\"" (a value followed by its sign is complete).
std::string fts_term(std::string_view token);

// The terms of `text`'s White_Space-separated tokens joined by one blank;
// empty for blank text. A repeated token counts once, and only the first
// limits::kMaxSearchTerms distinct tokens become terms, each of at most
// limits::kMaxSearchTermBytes bytes (cut before a character that would not
// fit whole).
std::string fts_query(std::string_view text);

}  // namespace qm
