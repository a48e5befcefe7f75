#pragma once

// The building blocks that the search and the counts share: the statement
// under construction (SQL text plus the values for its "?" in order), the
// four simple filters, the part-spec filters and the FTS5 query text.
// Only fixed texts of this file go into the SQL; every outside value is a
// bound parameter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/spec_filter.h"
#include "app/db/sqlite.h"

namespace qm {

struct SqlStatement {
  std::string sql;
  std::vector<SqlValue> params;
};

// Prepares `stmt` on `connection`, binds its values and reads every row
// with `read`.
template <class Row, class Read>
Result<std::vector<Row>> collect_rows(const SqliteDb& connection, const SqlStatement& stmt, Read read) {
  auto prepared = SqliteStmt::prepare(connection, stmt.sql);
  if (!prepared) return fail(prepared.error());
  if (auto st = prepared->bind_all(stmt.params); !st) return fail(st.error());
  std::vector<Row> rows;
  for (;;) {
    auto row = prepared->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    rows.push_back(read(*prepared));
  }
  return rows;
}

using OptionalText = std::optional<std::string>;

// Appends " AND m.name = ?", " AND c.category = ?", " AND c.subcategory = ?"
// and " AND p.package = ?", in this order, each only for a value that is
// given and not empty (not trimmed), binding the value as text.
void push_filters(SqlStatement& stmt, const OptionalText& manufacturer, const OptionalText& category,
                  const OptionalText& subcategory, const OptionalText& package);

// Appends one EXISTS clause over part_specs per usable filter: a value list
// (its non-empty values) wins over the bounds; bounds compare the range
// columns when `has_range`, else value_num. A filter whose trimmed key is
// empty, or with neither values nor bounds, adds nothing.
void push_spec_filters(SqlStatement& stmt, const std::vector<SpecFilter>& filters, bool has_range);

// One FTS5 term: a token with '"', '*' or ':' unchanged; "C"/"c" followed by
// digits only gives the digits and "*"; anything else the token and "*".
std::string fts_term(std::string_view token);

// The terms of `text`'s White_Space-separated tokens joined by one blank;
// empty for blank text.
std::string fts_query(std::string_view text);

}  // namespace qm
