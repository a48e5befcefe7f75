// The shared full-text match sets of a library's derived data, and its
// installation beside the library.
#include "app/db/derived_search.h"

#include <algorithm>
#include <atomic>

#include "app/db/derived_build.h"
#include "app/db/derived_selection.h"
#include "app/db/fts_terms.h"
#include "app/db/parts_db.h"
#include "app/db/side_jobs.h"
#include "app/db/token_sequences.h"
#include "app/db/word_start_terms.h"
#include "app/logging/log.h"

namespace qm {

Result<std::optional<std::shared_ptr<const PartSet>>> DerivedSearch::matches(const PartsDb& db,
                                                                             const std::string& fts) const {
  std::unique_lock lock(mu_);
  for (auto it = recent_.begin(); it != recent_.end();) {
    if (it->fts != fts) {
      ++it;
      continue;
    }
    recent_.splice(recent_.begin(), recent_, it);
    const std::shared_ptr<Pass> pass = it->pass;
    done_.wait(lock, [&] { return pass->answer.has_value(); });
    // A pass stopped because its own caller's answer was no longer wanted
    // says nothing of this caller's: read again (the stopped pass is gone).
    if (*pass->answer || pass->answer->error().kind != ErrorKind::cancelled) return *pass->answer;
    it = recent_.begin();
  }
  const auto pass = std::make_shared<Pass>();
  recent_.push_front(Entry{fts, pass});
  lock.unlock();
  Answer answer = compute_matches(db, fts);
  lock.lock();
  pass->answer = answer;
  // A failure is not kept: those waiting for this pass get it, later
  // callers read again.
  if (!answer) recent_.remove_if([&](const Entry& e) { return e.pass == pass; });
  while (recent_.size() > kKeptSets) recent_.pop_back();
  done_.notify_all();
  return answer;
}

DerivedSearch::Answer DerivedSearch::pass_of(const PartsDb& db, const std::string& fts) const {
  auto set = read_full_text_parts(db, data_.lcsc, fts);
  if (!set) return set.error();
  if (!*set) return std::optional<std::shared_ptr<const PartSet>>{};
  return std::optional<std::shared_ptr<const PartSet>>{std::make_shared<const PartSet>(std::move(**set))};
}

DerivedSearch::Answer DerivedSearch::compute_matches(const PartsDb& db, const std::string& fts) const {
  const auto pass = [&] { return pass_of(db, fts); };
  const std::optional<WordStartTerms> terms =
      split_word_start_terms(fts, data_, [&](std::string_view term) { return kept_set(term); });
  if (!terms) return pass();
  PartSet set = PartSet::all(data_.part_count());
  for (const std::size_t k : terms->kept) set.intersect_with(data_.word_starts[k]);
  for (const auto& answered : terms->answered) set.intersect_with(*answered);
  for (const std::size_t k : terms->prefixes) set.intersect_with(data_.prefix_sets[k]);
  // A prefix term of a few words: the union of each word's own set (kept
  // and shared, so the next keystroke's longer prefix of the same words
  // reads nothing).
  // Frequent words from their sets kept at build time; many rare ones by a
  // few passes over an OR of them each, which are not kept.
  for (const auto& words : terms->words) {
    PartSet any = PartSet::none(data_.part_count());
    for (const std::size_t k : words.frequent) any.unite_with(data_.frequent_sets[k]);
    std::vector<std::string> texts;
    const bool few = words.rare.size() <= kMostWordsOfAPrefix;
    if (few) {
      texts = words.rare;
    } else {
      for (std::size_t i = 0; i < words.rare.size(); ++i) {
        if (i % kRareWordsInOnePass == 0) texts.emplace_back();
        else texts.back() += " OR ";
        texts.back() += words.rare[i];
      }
    }
    for (const Answer& one : matches_of_each(db, texts, few)) {
      if (!one) return one.error();
      if (!*one) return pass();
      any.unite_with(***one);
    }
    set.intersect_with(any);
  }
  // A phrase ending in a one-character prefix: its OR of phrases, kept and
  // shared as any query's set.
  for (const std::string& phrase : terms->phrases) {
    auto one = matches(db, phrase);
    if (!one) return one.error();
    if (!*one) return pass();
    set.intersect_with(***one);
  }
  if (!terms->rest.empty()) {
    // The other terms' own set, kept and shared as any query's is.
    auto rest = matches(db, terms->rest);
    if (!rest) return rest.error();
    // FTS5 may reject the other terms alone; and it leaves words the
    // tokenizer drops out of the query, so other terms without a part
    // may not decide: FTS5 then answers the whole text.
    if (!*rest || ((*rest)->get()->empty() && !terms->rest_worded)) return pass();
    set.intersect_with(***rest);
  }
  // Quoted strings of several words last, on the parts every other term
  // left: their words' adjacency is read from those parts' tokens.
  for (const PhraseWords& phrase : terms->token_phrases) {
    // A word few parts hold narrows the parts to look in first, by its own
    // short pass (kept and shared as any query's set), unless the other
    // terms left few already.
    const auto narrowing = set.size() > kFewPartsToLookIn ? narrowing_term(data_, phrase) : std::nullopt;
    if (narrowing) {
      auto few = matches(db, *narrowing);
      if (!few) return few.error();
      if (*few) set.intersect_with(***few);
    }
    keep_parts_holding(db.side_pool(), data_, phrase, set);
  }
  return std::optional<std::shared_ptr<const PartSet>>{std::make_shared<const PartSet>(std::move(set))};
}

std::vector<DerivedSearch::Answer> DerivedSearch::matches_of_each(const PartsDb& db, const std::vector<std::string>& texts,
                                                                  bool keep) const {
  std::vector<std::optional<Answer>> answers(texts.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < texts.size();) answers[i] = keep ? matches(db, texts[i]) : pass_of(db, texts[i]);
  };
  run_side_by_side(db.side_pool(), static_cast<unsigned>(std::min(texts.size(), kPassesAtOnce)), work);
  std::vector<Answer> out;
  out.reserve(texts.size());
  for (auto& a : answers) out.push_back(std::move(*a));
  return out;
}

std::shared_ptr<const PartSet> DerivedSearch::kept_set(std::string_view fts) const {
  std::lock_guard lock(mu_);
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->fts != fts) continue;
    const auto& answer = it->pass->answer;
    if (!answer || !*answer || !**answer) return nullptr;
    const std::shared_ptr<const PartSet> set = ***answer;
    if (set->empty()) return nullptr;
    recent_.splice(recent_.begin(), recent_, it);
    return set;
  }
  return nullptr;
}

void DerivedSearch::forget_matches() const {
  std::lock_guard lock(mu_);
  recent_.remove_if([](const Entry& e) { return e.pass->answer.has_value(); });
}

void install_derived_search(const PartsDb& db, const DerivedProgress& progress) {
  if (db.derived()) return;
  auto built = build_derived_data(db, progress);
  if (!built) {
    logging::warn(logging::kDb, "derived search data not built", {logging::display("error", built.error().message)});
    return;
  }
  if (!*built) return;
  db.set_derived(std::make_shared<const DerivedSearch>(std::move(**built)));
}

}  // namespace qm
