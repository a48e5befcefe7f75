#pragma once

// The counts and value facets of a query and filters from a library's
// derived data instead of its statements, the same rows in the same order:
// the selected parts (derived_selection.h) in stock counted per category
// pair, package, manufacturer name or spec value. Equal counts come in the
// order of their names, as the statements' ORDER BY names it. Each answers
// nothing when the derived data cannot answer exactly as the statement
// would (none built yet, a text FTS5 rejects), and the statement runs.

#include <optional>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/db/facets.h"
#include "app/db/search_request.h"

namespace qm {

class PartsDb;

// `q` as the statements take it (the counted filter already left out).
std::optional<Result<std::vector<CategoryCount>>> derived_categories(const PartsDb& db, const PartQuery& q);
std::optional<Result<std::vector<NameCount>>> derived_packages(const PartsDb& db, const PartQuery& q);
std::optional<Result<std::vector<NameCount>>> derived_manufacturers(const PartsDb& db, const PartQuery& q);
std::optional<Result<std::vector<ValueFacet>>> derived_spec_value_facets(const PartsDb& db, const std::string& key,
                                                                        const PartQuery& q);

}  // namespace qm
