// The search, part lookup, count and facet commands: they take the
// libraries lock, visit the open libraries and turn the rows into JSON (the
// part records arrive already written as text, see part.h).
//
// Every command here holds AppState::libraries_lock, shared, for all of its
// queries, so a download or deletion waits until the answer is known; the
// queries only read, several at once, each on a connection of the library's
// pool. Without a named library the libraries are visited in sorted
// key order, so an answer does not change from run to run, and a search's
// offset counts over the libraries' results one after the other.
//
// Each library's answer comes from its answer cache when the same request
// was answered before (cached_answers.h); the answers of several libraries
// are put together here as they were before there was a cache.
#include "app/commands/search_commands.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <shared_mutex>

#include "app/common/json_write.h"
#include "app/db/cached_answers.h"
#include "app/db/facets.h"
#include "app/db/parts_db.h"
#include "app/db/search.h"
#include "app/db/search_request.h"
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

template <class Row>
Json to_json_array(const std::vector<Row>& rows) {
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(to_json(r));
  return out;
}

// How a command without a named library goes over the open ones.
enum class Visit {
  concatenate,     // every library's rows one after the other (the counts)
  first_nonempty,  // the first library whose answer is not empty (the facets)
};

// Rows of one named library (none when it is not open), or of the open
// libraries as `visit` says; the first failure ends the command. `failed`
// sees the failure before it is answered.
template <class Row, class Query, class Failed>
Result<Json> library_rows(AppState& state, const OptionalText& library, Visit visit, Query query, Failed failed) {
  std::shared_lock lock(state.libraries_lock);
  if (library) {
    PartsDb* db = find_library(state, *library);
    if (!db) return Json::array();
    auto rows = query(*db);
    if (!rows) return failed(rows.error());
    return to_json_array(**rows);
  }
  std::vector<Row> all;
  for (auto& [key, db] : sorted_libraries(state)) {
    auto rows = query(*db);
    if (!rows) return failed(rows.error());
    const std::vector<Row>& got = **rows;
    if (visit == Visit::first_nonempty && !got.empty()) return to_json_array(got);
    if (visit == Visit::concatenate) all.insert(all.end(), got.begin(), got.end());
  }
  return to_json_array(all);
}

Result<Json> answer_failure(const Error& failure) { return failure; }

// A facet's failure is logged inside the command's span before it is answered.
Result<Json> log_facet_failure(const Error& failure) { return logging::fail_logged(logging::kCommands, failure); }

template <class Row, class Query>
Result<Json> count_command(AppState& state, const OptionalText& library, Query query) {
  return library_rows<Row>(state, library, Visit::concatenate, query, answer_failure);
}

template <class Row, class Query>
Result<Json> facet_command(AppState& state, const OptionalText& library, Query query) {
  return library_rows<Row>(state, library, Visit::first_nonempty, query, log_facet_failure);
}

}  // namespace

Result<Json> search_parts(AppState& state, const SearchPartsArgs& args) {
  const SearchRequest req = read_search_request(args);
  std::shared_lock lock(state.libraries_lock);
  const logging::Stopwatch stopwatch;

  // One library's answer is used as it is kept; several are joined.
  static const PartRecords kNoRows;
  std::shared_ptr<const PartRecords> one;
  PartRecords joined;
  const PartRecords* rows = &kNoRows;
  if (req.library) {
    if (PartsDb* db = find_library(state, *req.library)) {
      auto found = cached_search(*db, req);
      if (!found) return found.error();
      one = std::move(*found);
      rows = one.get();
    }
  } else {
    const LibraryList libraries = sorted_libraries(state);
    if (libraries.size() == 1) {
      auto found = cached_search(*libraries.front().second, req);
      if (!found) return found.error();
      one = std::move(*found);
      rows = one.get();
    } else {
      // The offset and the page size run over the libraries' results
      // concatenated: each library gets what is left of both, so the pages
      // together never hold more than the page size.
      std::int64_t offset = req.offset;
      std::int64_t left = req.limit;
      SearchRequest part = req;
      for (const auto& [key, db] : libraries) {
        if (left <= 0) break;
        part.offset = offset;
        part.limit = left;
        auto page = cached_search_page(*db, part);
        if (!page) return page.error();
        offset -= std::min(offset, (*page)->skipped);
        left -= static_cast<std::int64_t>((*page)->rows.count);
        joined.append((*page)->rows);
      }
      rows = &joined;
    }
  }

  // Each library's statement asks for no more than what is left of the page.
  assert(static_cast<std::int64_t>(rows->count) <= req.limit && "a search answered more rows than its page size");
  const std::int64_t elapsed_ms = stopwatch.elapsed_ms();
  logging::debug(logging::kCommands, "search",
                 {logging::display("query", req.received_query), logging::display("rows", rows->count),
                  logging::display("elapsed_ms", elapsed_ms)});
  if (elapsed_ms > 250) {
    logging::warn(logging::kCommands, "slow search",
                  {logging::display("query", req.received_query), logging::display("elapsed_ms", elapsed_ms)});
  }

  return rows->to_json_array();
}

Result<Json> get_part(AppState& state, std::int64_t lcsc, const OptionalText& library) {
  std::shared_lock lock(state.libraries_lock);
  if (library) {
    PartsDb* db = find_library(state, *library);
    if (!db) return Json(nullptr);
    auto part = query_part(*db, lcsc);
    if (!part) return part.error();
    return *part ? encoded_json(part_json_text(**part)) : Json(nullptr);
  }
  for (const auto& [key, db] : sorted_libraries(state)) {
    auto part = query_part(*db, lcsc);
    if (part && *part) return encoded_json(part_json_text(**part));
  }
  return Json(nullptr);
}

Result<Json> get_categories(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters) {
  const PartQuery f = read_part_query(query, filters);
  return count_command<CategoryCount>(state, library, [&](const PartsDb& db) { return cached_categories(db, f); });
}

Result<Json> get_packages(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters) {
  const PartQuery f = read_part_query(query, filters);
  return count_command<NameCount>(state, library, [&](const PartsDb& db) { return cached_packages(db, f); });
}

Result<Json> get_manufacturers(AppState& state, const OptionalText& library, const OptionalText& query,
                               const FilterSet& filters) {
  const PartQuery f = read_part_query(query, filters);
  return count_command<NameCount>(state, library, [&](const PartsDb& db) { return cached_manufacturers(db, f); });
}

Result<Json> get_category_facets(AppState& state, const OptionalText& library, const std::string& category,
                                 const OptionalText& subcategory) {
  logging::Span span("get_category_facets",
                     {logging::display_optional("library", library), logging::display("category", Json(category).dump()),
                      logging::display_optional("subcategory", subcategory)});
  return facet_command<CategoryFacet>(
      state, library, [&](const PartsDb& db) { return cached_category_facets(db, category, subcategory); });
}

Result<Json> get_spec_value_facets(AppState& state, const OptionalText& library, const std::string& key,
                                   const OptionalText& query, const FilterSet& filters) {
  logging::Span span("get_spec_value_facets",
                     {logging::display_optional("library", library), logging::display("key", Json(key).dump()),
                      logging::display_optional("query", query),
                      logging::display_optional("manufacturer", filters.manufacturer),
                      logging::display_optional("category", filters.category),
                      logging::display_optional("subcategory", filters.subcategory),
                      logging::display_optional("package", filters.package)});
  const PartQuery f = read_part_query(query, filters);
  return facet_command<ValueFacet>(state, library,
                                   [&](const PartsDb& db) { return cached_spec_value_facets(db, key, f); });
}

}  // namespace qm
