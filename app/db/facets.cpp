// Count and facet statements.
#include "app/db/facets.h"

#include <array>

#include "app/common/json_fields.h"
#include "app/db/derived_answer.h"
#include "app/db/derived_counts.h"
#include "app/db/part_selection.h"

namespace qm {
namespace {

// Runs the statement that `build` makes; when a query was given and the
// full-text form fails, runs the text-match form instead.
template <class Row, class Build, class Read>
Result<std::vector<Row>> with_fallback(const PartsDb& db, const PartQuery& q, Build build, Read read) {
  // One leased connection serves both attempts. The full-text form is run first.
  auto connection = db.lease();
  auto rows = collect_rows<Row>(*connection, build(false), read);
  // Three outcomes end here: rows were read, the request has no text (both forms would then be the
  // same statement), or the query was stopped, which must not start a second one. Any other error
  // leads to the text match, whose own result or error replaces the first.
  if (rows || !q.text || is_query_stop(rows.error())) return rows;
  return collect_rows<Row>(*connection, build(true), read);
}

// Columns are read by position, so this order must match the SELECT list of count_shape's category
// case.
CategoryCount read_category_count(const SqliteStmt& s) { return {s.text_or(0, ""), s.text_or(1, ""), s.int_or(2, 0)}; }
// Serves both the package and the manufacturer count, whose SELECT lists put the name first and
// the count second.
NameCount read_name_count(const SqliteStmt& s) { return {s.text_or(0, ""), s.int_or(1, 0)}; }

// What each count selects around the shared FROM-and-WHERE text.
struct CountShape {
  // Goes before the text of facet_from, and `tail` after it. That text always holds a WHERE
  // clause, which is why a tail may begin with AND.
  const char* head;
  const char* tail;
};

CountShape count_shape(CountedFilter counted) {
  switch (counted) {
    case CountedFilter::category:
      // Ordered by name and without a LIMIT, unlike the two name counts, which put the largest
      // counts first and cut the list.
      return {"SELECT c.category, c.subcategory, COUNT(*) as cnt",
              "GROUP BY c.category, c.subcategory ORDER BY c.category, c.subcategory"};
    case CountedFilter::package:
      // Parts whose package is NULL, empty or "-" form no group. The name as second sort key
      // settles equal counts, so the LIMIT cuts the same rows each time.
      return {"SELECT p.package, COUNT(*) as cnt",
              "AND p.package IS NOT NULL AND p.package != '' AND p.package != '-' GROUP BY p.package ORDER BY "
              "cnt DESC, p.package LIMIT 300"};
    // Only NULL names are dropped here; an empty name would still be counted as a group.
    case CountedFilter::manufacturer:
      return {"SELECT m.name, COUNT(*) as cnt", "AND m.name IS NOT NULL GROUP BY m.name ORDER BY cnt DESC, m.name LIMIT 500"};
  }
  return {"", ""};
}

using CategoryIds = std::optional<std::vector<std::int64_t>>;

// The category ids a count narrows by: none for the category count, which
// counts every category.
Result<CategoryIds> counted_category_ids(const PartsDb& db, CountedFilter counted, const PartQuery& f) {
  // An absent value means no narrowing at all, and no lookup is made that could fail.
  if (counted == CountedFilter::category) return CategoryIds();
  return category_ids(db, f.filters.category, f.filters.subcategory);
}

// `f` is the request without the filter it counts.
SqlStatement count_statement_of(const PartsDb& db, CountedFilter counted, const PartQuery& f, const CategoryIds& ids,
                                bool like) {
  const CountShape shape = count_shape(counted);
  SqlStatement from = facet_from(f, db, ids, like);
  // Head and tail contain no placeholders, so the values collected by facet_from still line up
  // with the question marks in the joined text.
  return SqlStatement{std::string(shape.head) + " " + from.sql + " " + shape.tail, std::move(from.params)};
}

// `derived` (derived_counts.h) answers first when it can.
template <class Derived>
Result<std::vector<NameCount>> name_counts(const PartsDb& db, const PartQuery& q, CountedFilter counted,
                                           const char* operation, Derived derived) {
  // Dropping the counted filter keeps the alternatives visible: with package "0402" chosen, the
  // package count still lists the other packages under the remaining filters.
  const PartQuery f = without_counted(q, counted);
  // The ids are resolved before the derived data is asked, so a failed lookup is returned even
  // when the derived data could have answered.
  auto ids = counted_category_ids(db, counted, f);
  if (!ids) return ids.error();
  // Captures by reference, so it may only be used while `f` and `ids` live, as it is within this
  // call.
  const auto build = [&](bool like) { return count_statement_of(db, counted, f, *ids, like); };
  // An empty optional means the derived data cannot answer, and only then does the statement run.
  if (auto answer = derived(db, f)) return answered_from_derived_data(operation, std::move(*answer));
  return with_fallback<NameCount>(db, f, build, read_name_count);
}

SqlStatement value_facets_statement_of(const PartsDb& db, const std::string& key, const PartQuery& f,
                                       const CategoryIds& ids, bool like) {
  const std::optional<QueryText>& t = f.text;
  // DISTINCT counts a part once per value, even if several of its rows carry that value under the
  // key. The values bind by position: the key comes first, then the text, then the filters and
  // category ids, so text and values must be appended in the same order.
  SqlStatement stmt{"SELECT ps.value_text, COUNT(DISTINCT p.lcsc) as cnt FROM part_specs ps JOIN parts p ON "
                    "p.lcsc = ps.lcsc " +
                        std::string(kCategoryManufacturerJoins) + " ",
                    {key}};
  if (t && !like) {
    stmt.sql += "JOIN parts_fts fts ON ";
    stmt.sql += db.full_text_condition();
    stmt.sql += " WHERE ps.key = ? AND parts_fts MATCH ? AND p.stock >= 1";
    stmt.params.emplace_back(t->fts);
  } else {
    stmt.sql += "WHERE ps.key = ? AND p.stock >= 1";
    if (t) push_text_match(stmt, t->trimmed);
  }
  push_filters(stmt, f.filters, db.has_range);
  push_category_id(stmt, ids);
  stmt.sql += " GROUP BY ps.value_text ORDER BY cnt DESC, ps.value_text LIMIT 300";
  return stmt;
}

}  // namespace

SqlStatement facet_from(const PartQuery& q, const PartsDb& db, const std::optional<std::vector<std::int64_t>>& ids,
                        bool like_fallback) {
  SqlStatement stmt;
  const std::optional<QueryText>& t = q.text;
  if (t && !like_fallback) {
    // Both branches end in a WHERE clause with the stock test, so push_filters, push_category_id
    // and the count tails can extend either one.
    stmt.sql = full_text_from(db) + " WHERE parts_fts MATCH ? AND p.stock >= 1";
    stmt.params.emplace_back(t->fts);
  } else {
    stmt.sql = parts_from() + " WHERE p.stock >= 1";
    if (t) push_text_match(stmt, t->trimmed);
  }
  push_filters(stmt, q.filters, db.has_range);
  push_category_id(stmt, ids);
  return stmt;
}

// Works on its own copy, so the caller's request keeps all its filters.
PartQuery without_counted(PartQuery f, CountedFilter counted) {
  switch (counted) {
    case CountedFilter::category:
      // Both go together, since a subcategory left behind would still narrow the count that is
      // meant to cover every category.
      f.filters.category.reset();
      f.filters.subcategory.reset();
      break;
    case CountedFilter::package: f.filters.package.reset(); break;
    case CountedFilter::manufacturer: f.filters.manufacturer.reset(); break;
  }
  return f;
}

Result<SqlStatement> count_statement(const PartsDb& db, CountedFilter counted, const PartQuery& q) {
  // Follows the same steps as name_counts, so the statement handed out matches the one an
  // operation would run first.
  const PartQuery f = without_counted(q, counted);
  auto ids = counted_category_ids(db, counted, f);
  if (!ids) return ids.error();
  return count_statement_of(db, counted, f, *ids, false);
}

SqlStatement category_facets_statement(const std::string& category, const OptionalText& subcategory) {
  // A key is numeric when at least 0.6 of its parts are: 60 of 100 passes, 59 does not. The factor
  // 1.0 avoids integer division, which would turn 60 / 100 into 0. When the counts sum to zero,
  // SQLite's division yields NULL, the comparison is not true and the kind is 'enum'. MAX skips
  // NULL units and otherwise takes the greatest text.
  SqlStatement stmt{
      "SELECT fc.key, CASE WHEN SUM(CASE WHEN fc.kind='numeric' THEN fc.part_count ELSE 0 END) * 1.0 / "
      "SUM(fc.part_count) >= 0.6 THEN 'numeric' ELSE 'enum' END AS kind, MAX(fc.unit) AS unit, SUM(fc.part_count) AS "
      "part_count FROM facet_catalog fc JOIN categories c ON c.id = fc.category_id WHERE c.category = ?",
      {category}};
  // An empty subcategory is treated like an absent one, and the counts then sum over all
  // subcategories of the category.
  if (subcategory && !subcategory->empty()) {
    stmt.sql += " AND c.subcategory = ?";
    stmt.params.emplace_back(*subcategory);
  }
  stmt.sql += " GROUP BY fc.key ORDER BY part_count DESC, fc.key LIMIT 30";
  return stmt;
}

Result<SqlStatement> spec_value_facets_statement(const PartsDb& db, const std::string& key, const PartQuery& q) {
  // No filter is removed here, unlike in the counts: the category filters still narrow the values.
  auto ids = category_ids(db, q.filters.category, q.filters.subcategory);
  if (!ids) return ids.error();
  return value_facets_statement_of(db, key, q, *ids, false);
}

Result<std::vector<CategoryCount>> query_categories(const PartsDb& db, const PartQuery& q) {
  const PartQuery f = without_counted(q, CountedFilter::category);
  if (auto derived = derived_categories(db, f)) return answered_from_derived_data("categories", std::move(*derived));
  // The category filters are already gone from `f`, so there are no ids to resolve and the
  // statement gets none.
  return with_fallback<CategoryCount>(
      db, f, [&](bool like) { return count_statement_of(db, CountedFilter::category, f, std::nullopt, like); },
      read_category_count);
}

Result<std::vector<NameCount>> query_packages(const PartsDb& db, const PartQuery& q) {
  return name_counts(db, q, CountedFilter::package, "packages", derived_packages);
}

Result<std::vector<NameCount>> query_manufacturers(const PartsDb& db, const PartQuery& q) {
  return name_counts(db, q, CountedFilter::manufacturer, "manufacturers", derived_manufacturers);
}

Result<std::vector<CategoryFacet>> query_category_facets(const PartsDb& db, const std::string& category,
                                                        const OptionalText& subcategory) {
  auto has = has_facet_catalog(db);
  if (!has) return has.error();
  // A library without the catalogue gives an empty list, not an error.
  if (!*has) return std::vector<CategoryFacet>{};
  auto connection = db.lease();
  return collect_rows<CategoryFacet>(*connection, category_facets_statement(category, subcategory),
                                     [](const SqliteStmt& s) {
                                       // Read by position from category_facets_statement's SELECT
                                       // list: key, kind, unit, part count. The unit stays
                                       // optional because MAX gives NULL when no row has one.
                                       return CategoryFacet{s.text_or(0, ""), s.text_or(1, "enum"), s.opt_text(2),
                                                            s.int_or(3, 0)};
                                     });
}

Result<std::vector<ValueFacet>> query_spec_value_facets(const PartsDb& db, const std::string& key,
                                                       const PartQuery& f) {
  auto has = has_facet_catalog(db);
  if (!has) return has.error();
  // The values come from part_specs, yet without a catalogue the answer is empty before the
  // derived data or the statement is tried.
  if (!*has) return std::vector<ValueFacet>{};
  // Asked before the category ids are resolved, the reverse of name_counts, so an answer from here
  // needs no lookup in this function.
  if (auto derived = derived_spec_value_facets(db, key, f)) {
    return answered_from_derived_data("value facets", std::move(*derived));
  }
  auto ids = category_ids(db, f.filters.category, f.filters.subcategory);
  if (!ids) return ids.error();
  return with_fallback<ValueFacet>(
      db, f, [&](bool like) { return value_facets_statement_of(db, key, f, *ids, like); },
      [](const SqliteStmt& s) { return ValueFacet{s.text_or(0, ""), s.int_or(1, 0)}; });
}

std::span<const JsonField<CategoryCount>> JsonRecord<CategoryCount>::fields() {
  // Static storage is required: the returned span only points at the array, which must outlive the
  // call. The same holds for the three tables below.
  static constexpr std::array kFields = {
      json_field<&CategoryCount::category>("category"),
      json_field<&CategoryCount::subcategory>("subcategory"),
      json_field<&CategoryCount::count>("count"),
  };
  return kFields;
}

std::span<const JsonField<NameCount>> JsonRecord<NameCount>::fields() {
  static constexpr std::array kFields = {
      json_field<&NameCount::name>("name"),
      json_field<&NameCount::count>("count"),
  };
  return kFields;
}

std::span<const JsonField<CategoryFacet>> JsonRecord<CategoryFacet>::fields() {
  static constexpr std::array kFields = {
      json_field<&CategoryFacet::key>("key"),
      json_field<&CategoryFacet::kind>("kind"),
      json_field<&CategoryFacet::unit>("unit"),
      json_field<&CategoryFacet::part_count>("part_count"),
  };
  return kFields;
}

std::span<const JsonField<ValueFacet>> JsonRecord<ValueFacet>::fields() {
  static constexpr std::array kFields = {
      json_field<&ValueFacet::value>("value"),
      json_field<&ValueFacet::count>("count"),
  };
  return kFields;
}

Json to_json(const CategoryCount& r) { return JsonCodec<CategoryCount>::write(r); }
Json to_json(const NameCount& r) { return JsonCodec<NameCount>::write(r); }
Json to_json(const CategoryFacet& r) { return JsonCodec<CategoryFacet>::write(r); }
Json to_json(const ValueFacet& r) { return JsonCodec<ValueFacet>::write(r); }

}  // namespace qm
