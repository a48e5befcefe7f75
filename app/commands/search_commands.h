#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/db/spec_filter.h"
#include "app/state/app_state.h"

namespace qm {

using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;
using OptFilters = std::optional<std::vector<SpecFilter>>;

// Arguments in the order the dispatcher reads them.
struct SearchPartsArgs {
  std::string query;
  OptText library;
  OptInt min_stock;
  OptInt limit;
  OptInt offset;
  OptText sort;
  OptText manufacturer;
  OptText category;
  OptText subcategory;
  OptText package;
  OptFilters spec_filters;
};

struct CategoriesArgs {
  OptText library, query, manufacturer, package;
  OptFilters spec_filters;
};

struct PackagesArgs {
  OptText library, query, manufacturer, category, subcategory;
  OptFilters spec_filters;
};

struct ManufacturersArgs {
  OptText library, query, category, subcategory, package;
  OptFilters spec_filters;
};

struct CategoryFacetsArgs {
  OptText library;
  std::string category;
  OptText subcategory;
};

struct SpecValueFacetsArgs {
  OptText library;
  std::string key;
  OptText query, manufacturer, category, subcategory, package;
  OptFilters spec_filters;
};

Result<Json> search_parts(AppState& state, const SearchPartsArgs& args);
Result<Json> get_part(AppState& state, std::int64_t lcsc, const OptText& library);
Result<Json> get_categories(AppState& state, const CategoriesArgs& args);
Result<Json> get_packages(AppState& state, const PackagesArgs& args);
Result<Json> get_manufacturers(AppState& state, const ManufacturersArgs& args);
Result<Json> get_category_facets(AppState& state, const CategoryFacetsArgs& args);
Result<Json> get_spec_value_facets(AppState& state, const SpecValueFacetsArgs& args);

}  // namespace qm
