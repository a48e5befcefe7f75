#pragma once

// Look-ups among the full-text index's words that the derived data keeps
// (DerivedData::index_words, in ascending byte order, and the frequent
// words among them, read when the data is built: word_start_sets.h): a
// word's place, a frequent word's or a prefix's kept set, the kept set
// that holds a word's parts, the words a prefix starts.
// The kept sets and the parts' tokens both read the words through these.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/derived_data.h"

namespace qm {

// Index word `i` of `d` (DerivedData::index_words).
std::string_view index_word(const DerivedData& d, std::size_t i);
// The place of the first index word not less than `prefix`.
std::size_t first_index_word(const DerivedData& d, std::string_view prefix);
// The place of `word` among the index's words, if it is one.
std::optional<std::size_t> index_word_place(const DerivedData& d, std::string_view word);
// The frequent word `word`'s index into DerivedData::frequent_sets, if it is one.
std::optional<std::size_t> frequent_word(const DerivedData& d, std::string_view word);
// The prefix `prefix`'s index into DerivedData::prefix_sets, if its set is kept.
std::optional<std::size_t> kept_prefix(const DerivedData& d, std::string_view prefix);
// The kept prefix set of `word`'s first three characters, else of its
// first two (an index into DerivedData::prefix_sets); none when neither is kept.
std::optional<std::size_t> kept_start(const DerivedData& d, std::string_view word);
// The kept set that holds every part with `word` (whole, or as a prefix):
// its frequent-word set, the set of its first three or two characters, or
// of its first character; null when none is kept.
const PartSet* kept_superset(const DerivedData& d, std::string_view word, bool prefix);

// The words of a prefix term: those with a kept set (indexes into
// DerivedData::frequent_sets) and the others as FTS5 strings.
struct PrefixWords {
  std::vector<std::size_t> frequent;
  std::vector<std::string> rare;
};

// The index's words that start with `prefix` (ASCII), split into frequent
// and rare ones, when at most `most_rare` are rare. Nothing when there are
// more, or the words were not read.
std::optional<PrefixWords> prefix_words(const DerivedData& d, std::string_view prefix, std::size_t most_rare);

}  // namespace qm
