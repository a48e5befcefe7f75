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
#include "app/db/fts_terms.h"
#include "app/db/index_words.h"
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

// The most rare words a prefix term without frequent ones is answered by
// (prefix_words): each word's own pass reads one list where the prefix
// pass merges them all.
inline constexpr std::size_t kMostWordsOfAPrefix = 8;

// A word is frequent when at least one part in kFrequentWordShare holds it
// (and a part at all); the sets of at most kMostFrequentWords of them, the
// most frequent, are kept (some 125 KB each per million parts).
inline constexpr std::size_t kFrequentWordShare = 64;
inline constexpr std::size_t kMostFrequentWords = 256;

// The most phrases such an OR holds; a character followed by more distinct
// characters in the index's words leaves its phrase to FTS5 as it is.
inline constexpr std::size_t kMostPhrasesOfAPrefix = 64;

// `term`, a quoted string of ASCII words ending in a one-character prefix
// ("\"0.1\"*": 0 then 1*), as the OR of phrases that matches the same rows
// (("\"0 1\"" OR "\"0 10\"*" OR ...), from `d`'s index words; nothing for
// any other term, or when the words are not read.
std::optional<std::string> phrase_of_prefixes(const DerivedData& d, std::string_view term);

// The most rare words of a prefix that has frequent ones the prefix term
// is answered by, and how many of them go to FTS5 in one OR (an OR's cost
// grows faster than its words).
inline constexpr std::size_t kMostRareWords = 512;
// A prefix of two or three characters with more words than that, held by
// one part in kFrequentWordShare or more (counting a part once per word),
// keeps its own set, as "pr*" matches; at most kMostPrefixSets of them,
// those in the most rows.
inline constexpr std::size_t kMostPrefixSets = 128;
inline constexpr std::size_t kRareWordsInOnePass = 64;

// A full-text query taken apart: the kept sets that answer some of its
// terms, and its other terms, in their order, joined by one blank (empty
// when there are none).
struct WordStartTerms {
  std::vector<std::size_t> kept;                             // indexes into kWordStartCharacters
  std::vector<std::shared_ptr<const PartSet>> answered;      // the sets `answered` gave
  // Per prefix term of a few index words, or of frequent words and not too
  // many others (a bare word and its star under a tokenizer known to fold
  // capitals), and per frequent whole word (bare or quoted, without its
  // star), those words: the term matches the rows any of them matches;
  // none, no row.
  std::vector<PrefixWords> words;
  // Per prefix term whose set is kept, its index into DerivedData::prefix_sets.
  std::vector<std::size_t> prefixes;
  // Per quoted string of several words whose last is a one-character
  // prefix ("\"usb-c\"*"), the same phrase as an OR of phrases that end in
  // the whole character or in each two-character prefix of the index's
  // words that start with it, which FTS5 answers from its prefix index
  // instead of merging every word of that character (phrase_of_prefixes).
  std::vector<std::string> phrases;
  // Per quoted string of several words, when the derived data holds the
  // parts' tokens: its words, matched on the parts the other terms leave
  // (token_sequences.h).
  std::vector<PhraseWords> token_phrases;
  std::string rest;
  // Every other term surely makes a word under the tokenizer, so that when
  // they match no part, neither does the whole text.
  bool rest_worded = true;
};

// The set of one term of a query of several, when one is kept; null
// otherwise. A set given must hold a part.
using AnsweredTerm = std::function<std::shared_ptr<const PartSet>(std::string_view term)>;

// `fts` taken apart, when it is a plain sequence of self-contained terms
// (FTS5 then matches the rows every term matches) and some of its terms
// have a kept set: a term of one letter or digit and a star whose set `d`
// holds and is not empty (an empty one could be a term the tokenizer
// drops, which FTS5 then leaves out of the query rather than matching
// nothing), or, in a query of several terms, one `answered` gives a set,
// or a prefix term of a few index words or of frequent ones (prefix_words),
// or a frequent whole word, or a prefix whose set is kept, or a quoted
// string of several words when `d` holds the parts' tokens. A capital's term takes its small
// letter's set only when the tokenizer folds capitals. Nothing otherwise:
// the whole text goes to FTS5.
std::optional<WordStartTerms> split_word_start_terms(std::string_view fts, const DerivedData& d,
                                                     const AnsweredTerm& answered = {});

}  // namespace qm
