// Bodies not built yet: each answers that it is not available.
#include "app/commands/search_commands.h"
#include "app/commands/unavailable.h"

namespace qm {

// Each body leaves its state and arguments unread and passes the command's name to unavailable,
// whose answer becomes the command's result. The name is written out by hand in each body, so it
// has to be kept the same as the function's.
Result<Json> search_parts(AppState&, const SearchPartsArgs&) { return unavailable("search_parts"); }

Result<Json> get_part(AppState&, std::int64_t, const OptText&) { return unavailable("get_part"); }

Result<Json> get_categories(AppState&, const CategoriesArgs&) { return unavailable("get_categories"); }

Result<Json> get_packages(AppState&, const PackagesArgs&) { return unavailable("get_packages"); }

Result<Json> get_manufacturers(AppState&, const ManufacturersArgs&) { return unavailable("get_manufacturers"); }

Result<Json> get_category_facets(AppState&, const CategoryFacetsArgs&) { return unavailable("get_category_facets"); }

Result<Json> get_spec_value_facets(AppState&, const SpecValueFacetsArgs&) { return unavailable("get_spec_value_facets"); }

}  // namespace qm
