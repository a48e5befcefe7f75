#pragma once

// The search commands: a page of parts, one part, the counts by category,
// package and manufacturer, and the facets of a category or a spec key, over
// one installed library or all of them. Their rows run them as queries: at
// once on the task pool, beside any others, each holding the library map's
// lock shared for all of its statements (which live in app/db).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/db/query_filters.h"
#include "app/db/search_request.h"
#include "app/state/app_state.h"

namespace qm {

using OptInt = std::optional<std::int64_t>;

// Each command reads its arguments once, on entry, into the request of
// search_request.h, and passes only that value on.
//
// Each count and facet runs over the named library (none: every open one)
// under the query text and the filter set; a count leaves out the filter of
// what it counts.
Result<Json> search_parts(AppState& state, const SearchPartsArgs& args);
Result<Json> get_part(AppState& state, std::int64_t lcsc, const OptionalText& library);
Result<Json> get_categories(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters);
Result<Json> get_packages(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters);
Result<Json> get_manufacturers(AppState& state, const OptionalText& library, const OptionalText& query,
                               const FilterSet& filters);
Result<Json> get_category_facets(AppState& state, const OptionalText& library, const std::string& category,
                                 const OptionalText& subcategory);
Result<Json> get_spec_value_facets(AppState& state, const OptionalText& library, const std::string& key,
                                   const OptionalText& query, const FilterSet& filters);

}  // namespace qm
