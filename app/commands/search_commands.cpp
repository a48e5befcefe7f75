// The search, part lookup, count and facet commands: they take the
// libraries lock, visit the open libraries and turn the rows into JSON.
//
// Every command here holds AppState::libraries_lock for all of its queries,
// so a download or deletion waits until the answer is known; the queries
// only read. Without a named library the libraries are visited in sorted
// key order, so an answer does not change from run to run, and a search's
// offset counts over the libraries' results one after the other.
#include "app/commands/search_commands.h"

#include <algorithm>
#include <chrono>

#include "app/db/facets.h"
#include "app/db/parts_db.h"
#include "app/db/search.h"
#include "app/logging/log.h"

namespace qm {
namespace {

using LibraryList = std::vector<std::pair<std::string, PartsDb*>>;

// The open libraries in key order. Caller holds libraries_lock.
LibraryList sorted_libraries(AppState& state) {
  LibraryList list;
  list.reserve(state.libraries.size());
  for (auto& [key, db] : state.libraries) {
    if (db) list.emplace_back(key, db.get());
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return list;
}

// The named library, or nullptr when it is not open. Caller holds the lock.
PartsDb* find_library(AppState& state, const std::string& key) {
  auto it = state.libraries.find(key);
  return it == state.libraries.end() ? nullptr : it->second.get();
}

std::vector<SpecFilter> filters_of(const OptFilters& f) { return f ? *f : std::vector<SpecFilter>{}; }

template <class Row>
Json to_json_array(const std::vector<Row>& rows) {
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(to_json(r));
  return out;
}

// A count over one named library, or every library's rows one after the
// other; the first failure ends the command.
template <class Row, class Query>
Result<Json> count_command(AppState& state, const OptText& library, Query query) {
  std::lock_guard lock(state.libraries_lock);
  std::vector<Row> all;
  if (library) {
    PartsDb* db = find_library(state, *library);
    if (!db) return Json::array();
    auto rows = query(*db);
    if (!rows) return fail(rows.error());
    return to_json_array(*rows);
  }
  for (auto& [key, db] : sorted_libraries(state)) {
    auto rows = query(*db);
    if (!rows) return fail(rows.error());
    all.insert(all.end(), rows->begin(), rows->end());
  }
  return to_json_array(all);
}

// A facet over one named library, or the first library whose answer is not
// empty. A failure is logged inside the command's span before it is answered.
template <class Row, class Query>
Result<Json> facet_command(AppState& state, const OptText& library, Query query) {
  std::lock_guard lock(state.libraries_lock);
  if (library) {
    PartsDb* db = find_library(state, *library);
    if (!db) return Json::array();
    auto rows = query(*db);
    if (!rows) return logging::fail_logged(logging::kCommands, rows.error());
    return to_json_array(*rows);
  }
  for (auto& [key, db] : sorted_libraries(state)) {
    auto rows = query(*db);
    if (!rows) return logging::fail_logged(logging::kCommands, rows.error());
    if (!rows->empty()) return to_json_array(*rows);
  }
  return Json::array();
}

FacetFilters facet_filters(OptText query, OptText manufacturer, OptText category, OptText subcategory, OptText package,
                           const OptFilters& spec) {
  return FacetFilters{std::move(query), std::move(manufacturer), std::move(category), std::move(subcategory),
                      std::move(package), filters_of(spec)};
}

}  // namespace

Result<Json> search_parts(AppState& state, const SearchPartsArgs& args) {
  std::lock_guard lock(state.libraries_lock);
  SearchRequest req;
  req.query = args.query;
  req.min_stock = args.min_stock.value_or(0);
  req.limit = effective_limit(args.limit);
  req.offset = effective_offset(args.offset);
  req.sort = args.sort;
  req.filters = SearchFilters{args.manufacturer, args.category, args.subcategory, args.package,
                              filters_of(args.spec_filters)};
  const logging::Stopwatch stopwatch;

  std::vector<Part> rows;
  if (args.library) {
    if (PartsDb* db = find_library(state, *args.library)) {
      auto found = search_library(*db, req);
      if (!found) return fail(found.error());
      rows = std::move(*found);
    }
  } else {
    const LibraryList libraries = sorted_libraries(state);
    if (libraries.size() == 1) {
      auto found = search_library(*libraries.front().second, req);
      if (!found) return fail(found.error());
      rows = std::move(*found);
    } else {
      // The offset and the page size run over the libraries' results
      // concatenated: each library gets what is left of both.
      SearchRequest part = req;
      for (const auto& [key, db] : libraries) {
        if (part.limit <= 0) break;
        auto page = search_library_page(*db, part);
        if (!page) return fail(page.error());
        part.offset -= std::min(part.offset, page->skipped);
        part.limit -= static_cast<std::int64_t>(page->rows.size());
        rows.insert(rows.end(), std::make_move_iterator(page->rows.begin()), std::make_move_iterator(page->rows.end()));
      }
    }
  }
  if (static_cast<std::int64_t>(rows.size()) > req.limit) rows.resize(static_cast<std::size_t>(req.limit));

  const std::int64_t elapsed_ms = stopwatch.elapsed_ms();
  logging::debug(logging::kCommands, "search",
                 {logging::display("query", args.query), logging::display("rows", rows.size()),
                  logging::display("elapsed_ms", elapsed_ms)});
  if (elapsed_ms > 250) {
    logging::warn(logging::kCommands, "slow search",
                  {logging::display("query", args.query), logging::display("elapsed_ms", elapsed_ms)});
  }

  Json out = Json::array();
  for (auto& p : rows) out.push_back(serialize_part(std::move(p)));
  return out;
}

Result<Json> get_part(AppState& state, std::int64_t lcsc, const OptText& library) {
  std::lock_guard lock(state.libraries_lock);
  if (library) {
    PartsDb* db = find_library(state, *library);
    if (!db) return Json(nullptr);
    auto part = query_part(*db, lcsc);
    if (!part) return fail(part.error());
    return *part ? serialize_part(**part) : Json(nullptr);
  }
  for (const auto& [key, db] : sorted_libraries(state)) {
    auto part = query_part(*db, lcsc);
    if (part && *part) return serialize_part(**part);
  }
  return Json(nullptr);
}

Result<Json> get_categories(AppState& state, const CategoriesArgs& args) {
  const FacetFilters f = facet_filters(args.query, args.manufacturer, std::nullopt, std::nullopt, args.package,
                                       args.spec_filters);
  return count_command<CategoryCount>(state, args.library, [&](const PartsDb& db) { return query_categories(db, f); });
}

Result<Json> get_packages(AppState& state, const PackagesArgs& args) {
  const FacetFilters f = facet_filters(args.query, args.manufacturer, args.category, args.subcategory, std::nullopt,
                                       args.spec_filters);
  return count_command<NameCount>(state, args.library, [&](const PartsDb& db) { return query_packages(db, f); });
}

Result<Json> get_manufacturers(AppState& state, const ManufacturersArgs& args) {
  const FacetFilters f = facet_filters(args.query, std::nullopt, args.category, args.subcategory, args.package,
                                       args.spec_filters);
  return count_command<NameCount>(state, args.library, [&](const PartsDb& db) { return query_manufacturers(db, f); });
}

Result<Json> get_category_facets(AppState& state, const CategoryFacetsArgs& args) {
  logging::Span span("get_category_facets",
                     {logging::display_optional("library", args.library),
                      logging::display("category", Json(args.category).dump()),
                      logging::display_optional("subcategory", args.subcategory)});
  return facet_command<CategoryFacet>(state, args.library, [&](const PartsDb& db) {
    return query_category_facets(db, args.category, args.subcategory);
  });
}

Result<Json> get_spec_value_facets(AppState& state, const SpecValueFacetsArgs& args) {
  logging::Span span("get_spec_value_facets",
                     {logging::display_optional("library", args.library),
                      logging::display("key", Json(args.key).dump()), logging::display_optional("query", args.query),
                      logging::display_optional("manufacturer", args.manufacturer),
                      logging::display_optional("category", args.category),
                      logging::display_optional("subcategory", args.subcategory),
                      logging::display_optional("package", args.package)});
  const FacetFilters f = facet_filters(args.query, args.manufacturer, args.category, args.subcategory, args.package,
                                       args.spec_filters);
  return facet_command<ValueFacet>(state, args.library,
                                   [&](const PartsDb& db) { return query_spec_value_facets(db, args.key, f); });
}

}  // namespace qm
