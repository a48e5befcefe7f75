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
#include "app/db/library_check.h"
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

// A damaged library is never searched as if it were empty: a command that
// names it fails with the damage; one over every library leaves it out and
// answers from the others, and fails with the first one's damage when no
// other is left (so an answer is never empty for want of a library).
// Caller holds the lock.
Status check_not_damaged(AppState& state, const std::string& key) {
  if (auto damage = state.library_damage(key)) return fail(damaged_library_message(key, *damage), ErrorKind::damaged);
  return ok_status();
}

// The open libraries that read well, in key order, and the first damaged
// library left out (none when there is none).
struct ReadableLibraries {
  LibraryList libraries;
  std::optional<Error> left_out;
};

ReadableLibraries readable_libraries(AppState& state) {
  ReadableLibraries out;
  std::vector<std::string> damaged;
  for (const auto& [key, reason] : state.unreadable_libraries) damaged.push_back(key);
  for (auto& entry : sorted_libraries(state)) {
    if (entry.second->damage()) {
      damaged.push_back(entry.first);
    } else {
      out.libraries.push_back(entry);
    }
  }
  std::sort(damaged.begin(), damaged.end());
  if (!damaged.empty()) out.left_out = check_not_damaged(state, damaged.front()).error();
  return out;
}

// A query's failure on `key`: the damage message once the failure showed
// the file damaged (a query that failed for another reason, such as its
// time budget, keeps its own text).
Error query_failure(AppState& state, const std::string& key, const Error& failure) {
  if (auto damage = state.library_damage(key)) return fail(damaged_library_message(key, *damage), ErrorKind::damaged);
  return failure;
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
    if (Status st = check_not_damaged(state, *library); !st) return failed(st.error());
    PartsDb* db = find_library(state, *library);
    if (!db) return Json::array();
    auto rows = query(*db);
    if (!rows) return failed(query_failure(state, *library, rows.error()));
    return to_json_array(**rows);
  }
  std::vector<Row> all;
  ReadableLibraries readable = readable_libraries(state);
  bool answered = false;
  for (auto& [key, db] : readable.libraries) {
    auto rows = query(*db);
    if (!rows && db->damage()) {
      if (!readable.left_out) readable.left_out = query_failure(state, key, rows.error());
      continue;
    }
    if (!rows) return failed(rows.error());
    answered = true;
    const std::vector<Row>& got = **rows;
    if (visit == Visit::first_nonempty && !got.empty()) return to_json_array(got);
    if (visit == Visit::concatenate) all.insert(all.end(), got.begin(), got.end());
  }
  if (!answered && readable.left_out) return failed(*readable.left_out);
  return to_json_array(all);
}

Result<Json> answer_failure(const Error& failure) { return failure; }

template <class Row, class Query>
Result<Json> count_command(AppState& state, const OptionalText& library, Query query) {
  return library_rows<Row>(state, library, Visit::concatenate, query, answer_failure);
}

template <class Row, class Query>
Result<Json> facet_command(AppState& state, const OptionalText& library, Query query) {
  return library_rows<Row>(state, library, Visit::first_nonempty, query, answer_failure);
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
    if (Status st = check_not_damaged(state, *req.library); !st) return st.error();
    if (PartsDb* db = find_library(state, *req.library)) {
      auto found = cached_search(*db, req);
      if (!found) return query_failure(state, *req.library, found.error());
      one = std::move(*found);
      rows = one.get();
    }
  } else {
    ReadableLibraries readable = readable_libraries(state);
    const LibraryList& libraries = readable.libraries;
    if (libraries.empty() && readable.left_out) return *readable.left_out;
    if (libraries.size() == 1) {
      auto found = cached_search(*libraries.front().second, req);
      if (!found) return query_failure(state, libraries.front().first, found.error());
      one = std::move(*found);
      rows = one.get();
    } else {
      // The offset and the page size run over the libraries' results
      // concatenated: each library gets what is left of both, so the pages
      // together never hold more than the page size.
      std::int64_t offset = req.offset;
      std::int64_t left = req.limit;
      SearchRequest part = req;
      std::optional<Error> damaged_now;
      bool answered = false;
      for (const auto& [key, db] : libraries) {
        if (left <= 0) break;
        part.offset = offset;
        part.limit = left;
        auto page = cached_search_page(*db, part);
        if (!page && db->damage()) {  // left out, as the damaged ones above
          if (!damaged_now) damaged_now = query_failure(state, key, page.error());
          continue;
        }
        if (!page) return page.error();
        answered = true;
        offset -= std::min(offset, (*page)->skipped);
        left -= static_cast<std::int64_t>((*page)->rows.count);
        joined.append((*page)->rows);
      }
      if (!answered && damaged_now) return *damaged_now;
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
    if (Status st = check_not_damaged(state, *library); !st) return st.error();
    PartsDb* db = find_library(state, *library);
    if (!db) return Json(nullptr);
    auto part = query_part(*db, lcsc);
    if (!part) return query_failure(state, *library, part.error());
    return *part ? encoded_json(part_json_text(**part)) : Json(nullptr);
  }
  // The first library that has the part answers; null means that no
  // library has it, so a library that could not answer (damaged, or its
  // statement stopped by the time budget) fails the lookup instead.
  ReadableLibraries readable = readable_libraries(state);
  std::optional<Error> unanswered = readable.left_out;
  for (const auto& [key, db] : readable.libraries) {
    auto part = query_part(*db, lcsc);
    if (part && *part) return encoded_json(part_json_text(**part));
    if (!part && !unanswered) unanswered = query_failure(state, key, part.error());
  }
  if (unanswered) return *unanswered;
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
  return facet_command<CategoryFacet>(
      state, library, [&](const PartsDb& db) { return cached_category_facets(db, category, subcategory); });
}

Result<Json> get_spec_value_facets(AppState& state, const OptionalText& library, const std::string& key,
                                   const OptionalText& query, const FilterSet& filters) {
  const PartQuery f = read_part_query(query, filters);
  return facet_command<ValueFacet>(state, library,
                                   [&](const PartsDb& db) { return cached_spec_value_facets(db, key, f); });
}

}  // namespace qm
