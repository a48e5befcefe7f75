#pragma once

// A full-text query taken apart at search time: which of its terms the
// kept sets of the derived data answer (word_start_sets.h tells which sets
// are kept, and why), and which go to FTS5.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/derived_data.h"
#include "app/db/fts_terms.h"
#include "app/db/index_words.h"
#include "app/db/part_set.h"
#include "app/db/word_start_sets.h"

namespace qm {

// The most rare words a prefix term without frequent ones is answered by
// (prefix_words): each word's own pass reads one list where the prefix
// pass merges them all.
inline constexpr std::size_t kMostWordsOfAPrefix = 8;

// How many rare words of a prefix go to FTS5 in one OR (an OR's cost
// grows faster than its words).
inline constexpr std::size_t kRareWordsInOnePass = 64;

// The most phrases such an OR holds; a character followed by more distinct
// characters in the index's words leaves its phrase to FTS5 as it is.
inline constexpr std::size_t kMostPhrasesOfAPrefix = 64;

// `term`, a quoted string of ASCII words ending in a one-character prefix
// ("\"0.1\"*": 0 then 1*), as the OR of phrases that matches the same rows
// (("\"0 1\"" OR "\"0 10\"*" OR ...), from `d`'s index words; nothing for
// any other term, or when the words are not read.
std::optional<std::string> phrase_of_prefixes(const DerivedData& d, std::string_view term);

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
