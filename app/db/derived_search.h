#pragma once

// A library's derived data (derived_data.h) with the full-text match sets
// of its recent queries. A query's full-text pass runs once, and its
// matches, as a set of parts, serve the search (derived_rows.h) and the
// counts and facets (derived_counts.h) of that query alike: `DerivedSearch`
// keeps the sets of the last kKeptSets queries, and requests that need one
// set at the same time share its pass.
//
// facets.cpp and search.cpp ask the derived answers first; each answers
// nothing when it cannot answer exactly as the statement would (no derived
// data yet, or a query text that FTS5 rejects, which the statements then
// match as text), and the statement runs instead.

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
#include "app/db/part_set.h"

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

  // Sets kept per library: a typed query's keystrokes (each a query of
  // its own) with the earlier words a later keystroke reuses, and the
  // counts' and facets' calls of the same keystroke; some 125 KB each per
  // million parts.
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
  // Passes of one query run side by side on at most this many of the
  // library's connections, so the other calls of the keystroke still find
  // theirs.
  static constexpr std::size_t kPassesAtOnce = 3;
  // Parts a quoted string of several words is looked for in without a
  // narrowing pass first: a millisecond of its tokens' check.
  static constexpr std::size_t kFewPartsToLookIn = 20'000;
  // The kept set of the finished pass of `fts`, when it holds a part
  // (marked as used); null otherwise.
  std::shared_ptr<const PartSet> kept_set(std::string_view fts) const;

  DerivedData data_;
  mutable std::mutex mu_;
  mutable std::condition_variable done_;
  mutable std::list<Entry> recent_;  // most recent first; guarded by mu_
};

// Builds `db`'s derived data (build_derived_data) and hands it to the
// library; from then on the functions above answer from it. A library that
// does not fit, or a failed read, leaves the statements answering (the
// failure is logged).
void install_derived_search(const PartsDb& db, const DerivedProgress& progress = {});

}  // namespace qm
