#pragma once

// An FTS5 query's text taken apart as the derived search reads it: its
// blank-separated terms, whether each stands on its own, and the words a
// quoted string (or one word between signs) makes under a tokenizer that
// folds ASCII capitals. Text only: nothing here reads the index or the
// derived data, so both the split between kept sets and FTS5
// (word_start_terms.h) and the parts' tokens (token_sequences.h) cut
// terms the same way.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// `s` with its ASCII capitals made small, as the tokenizers fold them.
std::string ascii_lower(std::string_view s);

// The blank-separated words of `s`.
std::vector<std::string_view> words_of(std::string_view s);

// Whether `term` stands on its own in an FTS5 query: a bare word that is
// not an operator, or a quoted string without a quote inside, either one
// with or without the prefix star.
bool self_contained(std::string_view term);

// The length of the sign that starts `s` and that the tokenizer takes for
// no part of a word: an ASCII character other than a letter or digit, and
// under unicode61 (`latin1_signs`) the signs and punctuation of Latin-1
// (±, °, ×, ÷, ...; not its letters, µ and the digits ¹²³¼½¾); 0 otherwise.
std::size_t sign_at(std::string_view s, bool latin1_signs);

// The one ASCII word of a quoted string or bare word between signs the
// tokenizer drops, with the term's star: "\"±1\"*" and "±1*" give "1*",
// "\"1%\"" gives "1"; nothing for any other term, a word without signs
// included.
std::optional<std::string> one_quoted_word(std::string_view term, bool latin1_signs);

// A quoted string of ASCII text as FTS5 cuts it under a tokenizer that
// folds ASCII capitals: its runs of letters and digits, in small letters,
// the last one a prefix when the string is followed by a star.
struct PhraseWords {
  std::vector<std::string> words;
  bool last_is_prefix = false;
};

// The words of `term` ("\"SOT-2\"*": sot, then 2 as a prefix), when it is
// a quoted string of ASCII text without a quote inside that FTS5 cuts into
// two words or more; nothing otherwise. With `latin1_signs` (unicode61,
// sign_at) Latin-1's signs separate words as ASCII's do ("\"±0.5\"*").
std::optional<PhraseWords> phrase_words(std::string_view term, bool latin1_signs = false);

}  // namespace qm
