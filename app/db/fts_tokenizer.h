#pragma once

// Which tokenizer the full-text table declares, read from its CREATE
// statement: whether it folds ASCII capitals as the kept sets and the
// parts' tokens assume, and whether it splits words at Latin-1's signs.
// Text only; the statement is read by the callers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Whether the full-text table's tokenizer is one that folds ASCII capitals
// to small letters and takes every ASCII letter and digit into its words
// (unicode61 or ascii without options that change which characters those
// are), from the table's CREATE statement `sql`: then "R*" matches what
// "r*" matches. False for any other or unclear declaration.
bool tokenizer_folds_ascii(std::string_view sql);

// Whether that tokenizer is unicode61, under which the signs and
// punctuation of Latin-1 (±, °, ×, ...) separate words as ASCII signs do:
// then "\"±1\"*" matches what "1*" matches.
bool tokenizer_splits_at_signs(std::string_view sql);

// The words of a full-text table's tokenize option, from its CREATE
// statement `sql` (small letters); {"unicode61"} when it names none, FTS5's
// default; nothing when the declaration is unclear.
std::optional<std::vector<std::string>> tokenizer_words(std::string_view sql);

}  // namespace qm
