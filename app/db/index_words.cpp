// Look-ups among the full-text index's words kept with the derived data
// (index_words.h).
#include "app/db/index_words.h"

#include <algorithm>

namespace qm {

std::string_view index_word(const DerivedData& d, std::size_t i) {
  // Word i lies between offsets i and i + 1, so there is one offset more than words: with offsets
  // 0, 2, 5, word 1 is the three bytes from 2.
  return std::string_view(d.index_words).substr(d.index_word_at[i], d.index_word_at[i + 1] - d.index_word_at[i]);
}

std::size_t first_index_word(const DerivedData& d, std::string_view prefix) {
  // Needs at least one offset, since size() - 1 would wrap on an empty list. hi starts at the
  // number of words, which is also the answer when every word is less than the prefix.
  std::size_t lo = 0, hi = d.index_word_at.size() - 1;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (index_word(d, mid) < prefix) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::optional<std::size_t> index_word_place(const DerivedData& d, std::string_view word) {
  if (d.index_word_at.size() < 2) return std::nullopt;
  const std::size_t i = first_index_word(d, word);
  // The place found may be one past the last word, so the bound is tested before the word is read.
  if (i + 1 >= d.index_word_at.size() || index_word(d, i) != word) return std::nullopt;
  return i;
}

std::optional<std::size_t> frequent_word(const DerivedData& d, std::string_view word) {
  const auto i = index_word_place(d, word);
  if (!i) return std::nullopt;
  // frequent_words holds ascending places in the word list, and the position found there is the
  // index into frequent_sets.
  const auto at = std::lower_bound(d.frequent_words.begin(), d.frequent_words.end(), *i);
  if (at == d.frequent_words.end() || *at != *i) return std::nullopt;
  return static_cast<std::size_t>(at - d.frequent_words.begin());
}

std::optional<std::size_t> kept_prefix(const DerivedData& d, std::string_view prefix) {
  const auto kept = std::lower_bound(d.prefixes.begin(), d.prefixes.end(), prefix);
  if (kept == d.prefixes.end() || *kept != prefix) return std::nullopt;
  return static_cast<std::size_t>(kept - d.prefixes.begin());
}

std::optional<std::size_t> kept_start(const DerivedData& d, std::string_view word) {
  // Three characters come first because their set is the narrower one: "capacitor" tries "cap",
  // then "ca".
  for (const std::size_t n : {std::size_t{3}, std::size_t{2}}) {
    if (word.size() < n) continue;
    if (const auto k = kept_prefix(d, word.substr(0, n))) return k;
  }
  return std::nullopt;
}

const PartSet* kept_superset(const DerivedData& d, std::string_view word, bool prefix) {
  // A prefix also matches longer words, whose parts the whole word's own set could lack.
  if (!prefix) {
    if (const auto k = frequent_word(d, word)) return &d.frequent_sets[*k];
  }
  if (const auto k = kept_start(d, word)) return &d.prefix_sets[*k];
  // The word must not be empty, as front() reads its first character.
  const std::size_t c = kWordStartCharacters.find(word.front());
  if (c != std::string_view::npos && c < d.word_starts.size() && !d.word_starts[c].empty()) return &d.word_starts[c];
  return nullptr;
}

std::optional<PrefixWords> prefix_words(const DerivedData& d, std::string_view prefix, std::size_t most_rare) {
  if (d.index_word_at.size() < 2) return std::nullopt;
  const std::size_t n = d.index_word_at.size() - 1;
  const std::size_t first = first_index_word(d, prefix);
  // Both lists ascend, so one search places this iterator and the loop then moves it along with i.
  auto frequent = std::lower_bound(d.frequent_words.begin(), d.frequent_words.end(), first);
  PrefixWords out;
  for (std::size_t i = first; i < n && index_word(d, i).starts_with(prefix); ++i) {
    if (frequent != d.frequent_words.end() && *frequent == i) {
      out.frequent.push_back(static_cast<std::size_t>(frequent - d.frequent_words.begin()));
      ++frequent;
      continue;
    }
    // Gives up altogether, since a shortened list would miss parts. Exactly most_rare rare words
    // still pass; a double quote would end the FTS5 string early.
    if (out.rare.size() == most_rare || index_word(d, i).find('"') != std::string_view::npos) return std::nullopt;
    out.rare.push_back("\"" + std::string(index_word(d, i)) + "\"");
  }
  return out;
}

}  // namespace qm
