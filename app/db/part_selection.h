#pragma once

// The FROM text every part statement of app/db shares, written once: the
// joins that reach a part's category and manufacturer, with or without the
// library's full-text table (the clauses after it are query_filters.h's).
// Internal to app/db: search.cpp, facets.cpp and the derived search data
// build on the same texts.

#include <optional>
#include <string>
#include <string_view>

#include "app/db/parts_db.h"
#include "app/db/query_filters.h"

namespace qm {

// The joins from a part `p` to its category `c` and manufacturer `m`.
inline constexpr std::string_view kCategoryManufacturerJoins =
    "JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON p.manufacturer_id = m.id";

// "FROM parts p" and the joins; the statement goes on with its WHERE.
std::string parts_from();
// "FROM" the library's full-text join (PartsDb::full_text_parts_join) and
// the joins; the statement goes on with its WHERE.
std::string full_text_from(const PartsDb& db);

}  // namespace qm
