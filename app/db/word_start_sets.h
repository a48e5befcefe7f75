#pragma once

// The full-text pass that turns an FTS5 query into a set of derived parts,
// and the sets kept for the words' first characters.
//
// FTS5 answers a prefix of two or three characters from its prefix index,
// and a longer one by merging the few words that start with it; a prefix of
// one character ("r*", "1*": the first key of every typed word) has no
// index and merges every word that starts with it, which for a digit means
// most part numbers of the library. Those sets are read once, when the
// derived data is built, for the letters and digits; a query whose terms
// are all self-contained (bare words and quoted strings, each with or
// without its star) is the intersection of its terms' sets, so such a
// query's one-character terms come from the kept sets and only its other
// terms go to FTS5. So does a term that an earlier keystroke asked for on
// its own (the first word, while the second is typed). And a longer
// prefix that FTS5 would merge from a few words ("resi*": resistor and
// resistors) is the union of those words' own sets, read from the index's
// word list (also read at build time), which later keystrokes of the same
// word share.
//
// A prefix of two to four characters often starts a few words that most
// parts hold ("res*": resistor, resistors) beside many others: its pass
// reads every part's entry. The sets of the index's frequent words are
// read at build time as well, so such a prefix is the union of its
// frequent words' kept sets and the set of its other, rare words, read by
// a few passes over an OR of them while they are few; a frequent whole
// word is its kept set. A prefix of two or three characters of many rare
// words in many rows ("10*": most of them part numbers) keeps its own set.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/result.h"
#include "app/db/derived_data.h"
#include "app/db/part_set.h"

namespace qm {

class PartsDb;

// The parts (of `lcsc`, the derived data's part numbers in ascending
// order) whose full-text row matches `fts`: one pass over the table's
// rowids, which are the part numbers. Nothing when FTS5 rejects the text;
// the pass's failure when it was stopped.
Result<std::optional<PartSet>> read_full_text_parts(const PartsDb& db, const std::vector<std::int64_t>& lcsc,
                                                    const std::string& fts);

// Reads the kept sets of `d` (its parts already read) from `db`, the
// passes on up to `threads` connections at once, whether its tokenizer
// folds capitals, and, when it does, the index's words beside the passes,
// then the sets of its frequent words and of its prefixes of many words.
// `progress` is told of each pass done (of all of them, a total that grows
// once the words are read). No set is kept when a pass fails. With
// `word_instances`, each index word's count of instances in the index is
// put there (empty when the words were not read).
Status read_word_starts(const PartsDb& db, DerivedData& d, unsigned threads,
                        const std::function<void(std::size_t done, std::size_t total)>& progress = {},
                        std::vector<std::uint64_t>* word_instances = nullptr);

// A word is frequent when at least one part in kFrequentWordShare holds it
// (and a part at all); the sets of at most kMostFrequentWords of them, the
// most frequent, are kept (some 125 KB each per million parts).
inline constexpr std::size_t kFrequentWordShare = 64;
inline constexpr std::size_t kMostFrequentWords = 256;

// The most rare words of a prefix that has frequent ones the prefix term
// is answered by (word_start_terms.h).
inline constexpr std::size_t kMostRareWords = 512;
// A prefix of two or three characters with more words than that, held by
// one part in kFrequentWordShare or more (counting a part once per word),
// keeps its own set, as "pr*" matches; at most kMostPrefixSets of them,
// those in the most rows.
inline constexpr std::size_t kMostPrefixSets = 128;

}  // namespace qm
