// The search, part lookup, count and facet commands: they take the
// libraries lock, visit the open libraries and turn the rows into JSON (the
// part records arrive already written as text, see part.h).
//
// Every command here holds AppState::libraries_lock, shared, for all of its
// queries, so a download or deletion waits until the answer is known; the
// queries only read, several at once, each on a connection of the library's
// pool. Without a named library the libraries are visited in sorted
// key order, so an answer does not change from run to run, and a search's
// offset counts over the libraries' results one after the other; the
// counts and facets of several libraries are computed side by side and
// then taken in that order.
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
#include "app/db/side_jobs.h"
#include "app/logging/log.h"

namespace qm {
namespace {

// A search taking longer than this is logged once more, as a WARN "slow
// search": a quarter of a second is about where a user typing notices the
// rows lag behind the keys, so these are the searches worth reading about.
constexpr std::int64_t kSlowSearchMs = 250;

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

// The damage message of a library found damaged (damaged_library_message).
Error damage_error(const std::string& key, const std::string& damage) {
  return fail(damaged_library_message(key, damage), ErrorKind::damaged);
}

// The libraries one command reads, the one way every command here goes
// over them. A damaged library is never searched as if it were empty: a
// command that names it fails with the damage; one over every library
// leaves it out and answers from the others, and fails with the first
// damaged one's message when no other answered (so an answer is never empty
// for want of a library). Caller holds libraries_lock for the object's life.
class Libraries {
 public:
  Libraries(AppState& state, const OptionalText& named) : state_(state), named_(named.has_value()) {
    if (named) {
      if (auto damage = state.library_damage(*named)) {
        refused_ = damage_error(*named, *damage);
      } else if (auto it = state.libraries.find(*named); it != state.libraries.end() && it->second) {
        list_.emplace_back(*named, it->second.get());
      }
      return;
    }
    std::vector<std::string> damaged;
    for (const auto& [key, reason] : state.unreadable_libraries) damaged.push_back(key);
    for (auto& entry : sorted_libraries(state)) {
      if (entry.second->damage()) {
        damaged.push_back(entry.first);
      } else {
        list_.push_back(entry);
      }
    }
    std::sort(damaged.begin(), damaged.end());
    if (!damaged.empty()) left_out_ = damage_error(damaged.front(), *state.library_damage(damaged.front()));
  }

  // The named library's damage, which ends the command before any query.
  const std::optional<Error>& refused() const { return refused_; }
  // The libraries to query, in key order: the named one when it is open, or
  // every one that reads well.
  const LibraryList& list() const { return list_; }

  // What a query's failure on list()[i] does to the command: the failure
  // that ends it (the damage message once the failure showed the file
  // damaged), or nothing when the library is only left out (several
  // libraries, this one found damaged now).
  std::optional<Error> failure(std::size_t i, const Error& failure) {
    const auto& [key, db] = list_[i];
    auto damage = state_.library_damage(key);
    if (named_) return damage ? damage_error(key, *damage) : failure;
    if (!damage) return failure;
    if (!left_out_) left_out_ = damage_error(key, *damage);
    return std::nullopt;
  }
  // A library answered.
  void answered() { answered_ = true; }
  // The failure of a command over every library that none answered.
  const std::optional<Error>& unanswered() const {
    static const std::optional<Error> kNone;
    return answered_ ? kNone : left_out_;
  }

 private:
  AppState& state_;
  bool named_;
  LibraryList list_;
  std::optional<Error> refused_, left_out_;
  bool answered_ = false;
};

template <class Row>
Json to_json_array(const std::vector<Row>& rows) {
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(to_json(r));
  return out;
}

// `query`'s answer for each library of `list`, side by side: the first
// library on the caller's thread, each other one on a worker of its own
// pool (PartsDb::side_pool), so several libraries take as long as the
// slowest, not as all of them together.
template <class Query>
auto answers_side_by_side(const LibraryList& list, Query query) {
  using Answer = decltype(query(*list.front().second));
  std::vector<std::optional<Answer>> answers(list.size());
  SideJobs others;
  for (std::size_t i = 1; i < list.size(); ++i) {
    others.spawn(list[i].second->side_pool(), [&, i] { answers[i].emplace(query(*list[i].second)); });
  }
  answers.front().emplace(query(*list.front().second));
  others.wait();
  return answers;
}

// How a command without a named library puts the libraries' rows together.
enum class Visit {
  concatenate,     // every library's rows one after the other (the counts)
  first_nonempty,  // the first library whose answer is not empty (the facets)
};

// Rows of the named library (none when it is not open), or of the readable
// libraries as `visit` says, computed side by side and taken in key order;
// the first failure in that order ends the command.
template <class Row, class Query>
Result<Json> library_rows(AppState& state, const OptionalText& library, Visit visit, Query query) {
  std::shared_lock lock(state.libraries_lock);
  Libraries libraries(state, library);
  if (libraries.refused()) return *libraries.refused();
  if (libraries.list().empty()) {
    if (libraries.unanswered()) return *libraries.unanswered();
    return Json::array();
  }
  auto answers = answers_side_by_side(libraries.list(), query);
  std::vector<Row> all;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    auto& rows = *answers[i];
    if (!rows) {
      if (auto failed = libraries.failure(i, rows.error())) return *failed;
      continue;
    }
    libraries.answered();
    const std::vector<Row>& got = **rows;
    if (visit == Visit::first_nonempty && !got.empty()) return to_json_array(got);
    if (visit == Visit::concatenate) all.insert(all.end(), got.begin(), got.end());
  }
  if (libraries.unanswered()) return *libraries.unanswered();
  return to_json_array(all);
}

template <class Row, class Query>
Result<Json> count_command(AppState& state, const OptionalText& library, Query query) {
  return library_rows<Row>(state, library, Visit::concatenate, query);
}

template <class Row, class Query>
Result<Json> facet_command(AppState& state, const OptionalText& library, Query query) {
  return library_rows<Row>(state, library, Visit::first_nonempty, query);
}

}  // namespace

Result<Json> search_parts(AppState& state, const SearchPartsArgs& args) {
  return search_parts(state, read_search_request(args));
}

Result<Json> search_parts(AppState& state, const SearchRequest& req) {
  std::shared_lock lock(state.libraries_lock);
  const logging::Stopwatch stopwatch;
  Libraries libraries(state, req.library);
  if (libraries.refused()) return *libraries.refused();

  // The offset and the page size run over the libraries' results
  // concatenated: each library gets what is left of both, so the pages
  // together never hold more than the page size.
  std::vector<std::shared_ptr<const LibraryPage>> pages;
  std::int64_t offset = req.offset;
  std::int64_t left = req.limit;
  SearchRequest part = req;
  const LibraryList& list = libraries.list();
  for (std::size_t i = 0; i < list.size() && left > 0; ++i) {
    part.offset = offset;
    part.limit = left;
    auto page = cached_search_page(*list[i].second, part);
    if (!page) {
      if (auto failed = libraries.failure(i, page.error())) return *failed;
      continue;
    }
    libraries.answered();
    offset -= std::min(offset, (*page)->skipped);
    left -= static_cast<std::int64_t>((*page)->rows.count);
    pages.push_back(std::move(*page));
  }
  if (libraries.unanswered()) return *libraries.unanswered();

  // One library's page is used as it is kept; several are joined.
  static const PartRecords kNoRows;
  PartRecords joined;
  const PartRecords* rows = pages.size() == 1 ? &pages.front()->rows : &kNoRows;
  if (pages.size() > 1) {
    for (const auto& page : pages) joined.append(page->rows);
    rows = &joined;
  }

  // Each library's statement asks for no more than what is left of the page.
  assert(static_cast<std::int64_t>(rows->count) <= req.limit && "a search answered more rows than its page size");
  const std::int64_t elapsed_ms = stopwatch.elapsed_ms();
  logging::debug(logging::kCommands, "search",
                 {logging::display("query", req.received_query), logging::display("rows", rows->count),
                  logging::display("elapsed_ms", elapsed_ms)});
  if (elapsed_ms > kSlowSearchMs) {
    logging::warn(logging::kCommands, "slow search",
                  {logging::display("query", req.received_query), logging::display("elapsed_ms", elapsed_ms)});
  }

  return rows->to_json_array();
}

Result<Json> get_part(AppState& state, std::int64_t lcsc, const OptionalText& library) {
  std::shared_lock lock(state.libraries_lock);
  Libraries libraries(state, library);
  if (libraries.refused()) return *libraries.refused();
  // The first library that has the part answers; null means that no
  // library has it, so a library that could not answer (damaged, or its
  // statement stopped by the time budget) fails the lookup instead.
  std::optional<Error> unanswered = library ? std::nullopt : libraries.unanswered();
  for (std::size_t i = 0; i < libraries.list().size(); ++i) {
    const auto& [key, db] = libraries.list()[i];
    auto part = query_part(*db, lcsc);
    if (part && *part) return encoded_json(part_json_text(**part));
    if (!part && library) return *libraries.failure(i, part.error());
    if (!part && !unanswered) {
      auto damage = state.library_damage(key);
      unanswered = damage ? damage_error(key, *damage) : part.error();
    }
  }
  if (unanswered) return *unanswered;
  return Json(nullptr);
}

Result<Json> get_categories(AppState& state, const OptionalText& library, const PartQuery& query) {
  return count_command<CategoryCount>(state, library, [&](const PartsDb& db) { return cached_categories(db, query); });
}

Result<Json> get_categories(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters) {
  return get_categories(state, library, read_part_query(query, filters));
}

Result<Json> get_packages(AppState& state, const OptionalText& library, const PartQuery& query) {
  return count_command<NameCount>(state, library, [&](const PartsDb& db) { return cached_packages(db, query); });
}

Result<Json> get_packages(AppState& state, const OptionalText& library, const OptionalText& query, const FilterSet& filters) {
  return get_packages(state, library, read_part_query(query, filters));
}

Result<Json> get_manufacturers(AppState& state, const OptionalText& library, const PartQuery& query) {
  return count_command<NameCount>(state, library, [&](const PartsDb& db) { return cached_manufacturers(db, query); });
}

Result<Json> get_manufacturers(AppState& state, const OptionalText& library, const OptionalText& query,
                               const FilterSet& filters) {
  return get_manufacturers(state, library, read_part_query(query, filters));
}

Result<Json> get_category_facets(AppState& state, const OptionalText& library, const std::string& category,
                                 const OptionalText& subcategory) {
  return facet_command<CategoryFacet>(
      state, library, [&](const PartsDb& db) { return cached_category_facets(db, category, subcategory); });
}

Result<Json> get_spec_value_facets(AppState& state, const OptionalText& library, const std::string& key,
                                   const PartQuery& query) {
  return facet_command<ValueFacet>(state, library,
                                   [&](const PartsDb& db) { return cached_spec_value_facets(db, key, query); });
}

Result<Json> get_spec_value_facets(AppState& state, const OptionalText& library, const std::string& key,
                                   const OptionalText& query, const FilterSet& filters) {
  return get_spec_value_facets(state, library, key, read_part_query(query, filters));
}

}  // namespace qm
