#pragma once

// The counts, value facets and stock-sorted text searches answered from a
// library's derived data (derived_data.h) instead of its statements, with
// the same rows in the same order. A query's full-text pass runs once, and
// its matches, as a set of parts, serve the search and the counts and
// facets of that query alike (`DerivedSearch` keeps the sets of the last
// few queries; requests that need one set at the same time share a pass).
//
// facets.cpp and search.cpp ask these first; each answers nothing when it
// cannot answer exactly as the statement would (no derived data yet, or a
// query text that FTS5 rejects, which the statements then match as text),
// and the statement runs instead.

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/db/derived_data.h"
#include "app/db/facets.h"
#include "app/db/part.h"
#include "app/db/search_request.h"
#include "app/logging/log.h"

namespace qm {

// Derived data with its recent full-text match sets. Any thread.
class DerivedSearch {
 public:
  explicit DerivedSearch(DerivedData data) : data_(std::move(data)) {}

  const DerivedData& data() const { return data_; }

  // The parts whose full-text row matches `fts`, from the last
  // kKeptSets queries or by one pass over `db`'s full-text table (its
  // terms of one letter or digit from the derived data's word-start sets,
  // a term that was a whole query of its own from that query's set, a
  // prefix of a few index words from those words' sets, a frequent word
  // from its set kept at build time, word_start_sets.h);
  // a caller asking for a set already being read waits for that pass.
  // Nothing when FTS5 rejects the text; the pass's failure when it stopped
  // for time.
  Result<std::optional<std::shared_ptr<const PartSet>>> matches(const PartsDb& db, const std::string& fts) const;

  static constexpr std::size_t kKeptSets = 16;

  // Drops the kept sets (for benchmarks of first answers); a pass running
  // meanwhile still answers its callers.
  void forget_matches() const;

 private:
  using Answer = Result<std::optional<std::shared_ptr<const PartSet>>>;
  // One full-text pass; its answer is none while it runs. Waiters hold it,
  // so it outlives its entry.
  struct Pass {
    std::optional<Answer> answer;
  };
  struct Entry {
    std::string fts;
    std::shared_ptr<Pass> pass;
  };

  // The answer of a query no kept pass holds: from the kept word-start
  // sets, the kept sets of single terms (an earlier keystroke's word) and
  // the sets of a prefix's few words where they answer some of its terms
  // (split_word_start_terms), the other terms by a pass of their own; else
  // one pass over the whole text.
  Answer compute_matches(const PartsDb& db, const std::string& fts) const;
  // One pass over the whole text `fts`, not kept.
  Answer pass_of(const PartsDb& db, const std::string& fts) const;
  // matches() of each of `texts` (pass_of() unless `keep`), up to
  // kPassesAtOnce of them at once.
  std::vector<Answer> matches_of_each(const PartsDb& db, const std::vector<std::string>& texts, bool keep = true) const;
  static constexpr std::size_t kPassesAtOnce = 3;
  // The kept set of the finished pass of `fts`, when it holds a part
  // (marked as used); null otherwise.
  std::shared_ptr<const PartSet> kept_set(std::string_view fts) const;

  DerivedData data_;
  mutable std::mutex mu_;
  mutable std::condition_variable done_;
  mutable std::list<Entry> recent_;  // most recent first; guarded by mu_
};

// The statements' answers, from `db`'s derived data (PartsDb::derived);
// nothing when the derived data cannot give them. `q` as the statements
// take it (the counted filter already left out).
std::optional<Result<std::vector<CategoryCount>>> derived_categories(const PartsDb& db, const PartQuery& q);
// The package and manufacturer counts are also given the statement that
// would run: the order of equal counts follows its plan.
std::optional<Result<std::vector<NameCount>>> derived_packages(const PartsDb& db, const PartQuery& q,
                                                               const SqlStatement& statement);
std::optional<Result<std::vector<NameCount>>> derived_manufacturers(const PartsDb& db, const PartQuery& q,
                                                                    const SqlStatement& statement);
std::optional<Result<std::vector<ValueFacet>>> derived_spec_value_facets(const PartsDb& db, const std::string& key,
                                                                        const PartQuery& q);

// run_search's rows sorted by stock from high to low (from low to high
// when `stock_ascending`), of the full-text query `fts` (its FTS5 text)
// or, without one, of the filtered listing,
// from `db`'s derived data: the selected parts walked in stock order, then
// each part's row read by its number. `statement` is the statement that
// would run: how it orders parts of equal stock follows its ORDER BY when
// `ties_named` (it names the further columns), else its plan; a plan of a
// shape not known here, or a text FTS5 rejects, leaves the rows to the
// statement (nothing).
std::optional<Result<PartRecords>> derived_stock_rows(const PartsDb& db, const SqlStatement& statement,
                                                      bool ties_named, bool stock_ascending,
                                                      const std::optional<std::string>& fts, std::int64_t min_stock,
                                                      std::int64_t limit, std::int64_t offset, const FilterSet& filters);

// `answer`, after one DEBUG event "answered from derived search data" with
// the field `operation` (which tells a test, or a reader of the log, which
// way a request went).
template <class Answer>
Answer answered_from_derived_data(std::string_view operation, Answer answer) {
  logging::debug(logging::kDb, "answered from derived search data", {logging::text("operation", std::string(operation))});
  return answer;
}

// Builds `db`'s derived data (build_derived_data) and hands it to the
// library; from then on the functions above answer from it. A library that
// does not fit, or a failed read, leaves the statements answering (the
// failure is logged).
void install_derived_search(const PartsDb& db, const DerivedProgress& progress = {});

}  // namespace qm
