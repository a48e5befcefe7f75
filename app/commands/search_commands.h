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

// Each command runs on its request as read (search_request.h): a search on
// its SearchRequest, a count or a spec value facet on the library and its
// PartQuery, a part lookup and a category's facets on their arguments as
// they are. This is the form the dispatcher runs, once the arguments are
// read, so calls that read alike are one computation (query_flights.h).
// The search, the counts and the spec value facets also take the arguments
// as the page sends them, and read them with that reader first.
//
// Each count and facet runs over the named library (none: every open one)
// under the query text and the filter set; a count leaves out the filter of
// what it counts.
Result<Json> search_parts(AppState& state, const SearchRequest& req);
Result<Json> search_parts(AppState& state, const SearchPartsArgs& args);
Result<Json> get_part(AppState& state, std::int64_t lcsc, const OptionalText& library);
Result<Json> get_categories(AppState& state, const OptionalText& library, const PartQuery& query);
Result<Json> get_categories(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters);
Result<Json> get_packages(AppState& state, const OptionalText& library, const PartQuery& query);
Result<Json> get_packages(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters);
Result<Json> get_manufacturers(AppState& state, const OptionalText& library, const PartQuery& query);
Result<Json> get_manufacturers(AppState& state, const OptionalText& library, const OptionalText& query,
                               const FilterSet& filters);
Result<Json> get_category_facets(AppState& state, const OptionalText& library, const std::string& category,
                                 const OptionalText& subcategory);
Result<Json> get_spec_value_facets(AppState& state, const OptionalText& library, const std::string& key,
                                   const PartQuery& query);
Result<Json> get_spec_value_facets(AppState& state, const OptionalText& library, const std::string& key,
                                   const OptionalText& query, const FilterSet& filters);

}  // namespace qm
