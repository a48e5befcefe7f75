#pragma once

// Counts and facets over one library: parts in stock per category and
// subcategory, per package and per manufacturer for a query and filters, the
// spec keys a category offers (from the facet catalogue) and the
// values of one key. Each operation runs one statement (the facet ones after
// the catalogue test) and answers its rows or SQLite's error text.
//
// A query text goes through the full-text table; when FTS5 rejects it, the
// count falls back to the same text match as the part search
// (p.mfr/p.description LIKE "%text%"), so the numbers describe the rows the
// search shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/result.h"
#include "app/db/parts_db.h"
#include "app/db/query_filters.h"
#include "app/db/search_request.h"

namespace qm {

struct CategoryCount {
  std::string category;
  std::string subcategory;
  std::int64_t count = 0;
};

struct NameCount {
  std::string name;
  std::int64_t count = 0;
};

struct CategoryFacet {
  std::string key;
  std::string kind = "enum";
  std::optional<std::string> unit;
  std::int64_t part_count = 0;
};

struct ValueFacet {
  std::string value;
  std::int64_t count = 0;
};

// The filter a count counts, which it takes as absent: the category count
// leaves out the category and subcategory, the package and manufacturer
// counts their own. Each count below is taken under the request's text and
// filters (search_request.h) without the filter it counts.
enum class CountedFilter { category, package, manufacturer };
PartQuery without_counted(PartQuery q, CountedFilter counted);

// The shared FROM-and-WHERE text of the three counts with its values;
// `category_ids` as category_ids() resolved them for `q`. With
// `like_fallback` the query is matched as text instead of through FTS5.
SqlStatement facet_from(const PartQuery& q, const PartsDb& db,
                        const std::optional<std::vector<std::int64_t>>& category_ids, bool like_fallback = false);

// The statement a count or facet below runs for request `q` when no derived
// data answers it, in its full-text form (the text-match form only follows
// a full-text query that FTS5 refused), with its values: what the query
// benchmark runs bare beside the operation. SQLite's error text when the
// category ids cannot be read.
Result<SqlStatement> count_statement(const PartsDb& db, CountedFilter counted, const PartQuery& q);
SqlStatement category_facets_statement(const std::string& category, const OptionalText& subcategory);
Result<SqlStatement> spec_value_facets_statement(const PartsDb& db, const std::string& key, const PartQuery& q);

Result<std::vector<CategoryCount>> query_categories(const PartsDb& db, const PartQuery& q);
Result<std::vector<NameCount>> query_packages(const PartsDb& db, const PartQuery& q);
Result<std::vector<NameCount>> query_manufacturers(const PartsDb& db, const PartQuery& q);
Result<std::vector<CategoryFacet>> query_category_facets(const PartsDb& db, const std::string& category,
                                                        const OptionalText& subcategory);
Result<std::vector<ValueFacet>> query_spec_value_facets(const PartsDb& db, const std::string& key,
                                                       const PartQuery& q);

// The rows' JSON, a field per row in the order the answers write them.
template <>
struct JsonRecord<CategoryCount> {
  static constexpr std::string_view name = "struct CategoryCount";
  static std::span<const JsonField<CategoryCount>> fields();
};
template <>
struct JsonRecord<NameCount> {
  static constexpr std::string_view name = "struct NameCount";
  static std::span<const JsonField<NameCount>> fields();
};
template <>
struct JsonRecord<CategoryFacet> {
  static constexpr std::string_view name = "struct CategoryFacet";
  static std::span<const JsonField<CategoryFacet>> fields();
};
template <>
struct JsonRecord<ValueFacet> {
  static constexpr std::string_view name = "struct ValueFacet";
  static std::span<const JsonField<ValueFacet>> fields();
};

Json to_json(const CategoryCount& r);
Json to_json(const NameCount& r);
Json to_json(const CategoryFacet& r);
Json to_json(const ValueFacet& r);

}  // namespace qm
