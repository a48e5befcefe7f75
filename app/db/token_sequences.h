#pragma once

// Each part's full-text tokens, kept with the derived data, so that a
// quoted string of several words ("SOT-23" → "sot-23"*, "0.1" → "0.1"*,
// "1-1") is matched without FTS5's pass over its position lists.
//
// FTS5 matches such a phrase in a row when one column holds its words at
// consecutive positions, the last word as a prefix when the string ends in
// a star. The parts that can match are first narrowed by the kept sets
// (each word's frequent-word set, its prefix's set or its first
// character's, word_start_sets.h) and by the query's other terms; the
// phrase is then looked for in those parts' tokens only, on a few threads.
//
// Layout (DerivedData::token_bytes, token_at, word_token): each part's
// tokens in column order as LEB128 varints of token ids, a 0 between two
// columns that hold tokens, the parts end to end in part order; part i's
// are token_bytes[token_at[i], token_at[i+1]). A word's token id is one
// more than its place among the index's words ordered by instances, most
// first, so the hundred-odd words that make most tokens take one byte;
// word_token[w] is the id of index word w (DerivedData::index_words).
// Some 30 to 40 bytes a part.
//
// The tokens are read when the data is built: every full-text row's
// columns cut by FTS5's own tokenizer (the table's tokenize option, found
// through the fts5_api), as FTS5 cut them when it indexed the row, and
// each token looked up among the index's words. They are kept only when
// every word's instances counted so equal the index's own count (fts5vocab's
// cnt): a row indexed otherwise (by another SQLite's tokenizer, or content
// changed under an external content table) leaves the phrases to FTS5.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/executor.h"
#include "app/common/result.h"
#include "app/db/derived_data.h"
#include "app/db/fts_terms.h"

namespace qm {

class PartsDb;

// Reads the token sequences of `d`'s parts from `db` into `d`, on up to
// `threads` connections at once. `d` holds its parts and the index's
// words; `word_instances` is each index word's count of instances in the
// index. Leaves them empty (and says why in the log) when the table's
// tokenizer is not one the derived data reads, or the tokens read do not
// give the index's counts; the read's failure when a statement fails or
// is stopped.
Status read_token_sequences(const PartsDb& db, DerivedData& d, const std::vector<std::uint64_t>& word_instances,
                            unsigned threads);

// Whether `d` holds token sequences that fit its parts and index words.
bool has_token_sequences(const DerivedData& d);

// A term of one of `phrase`'s words that few parts hold ("\"1uf\"", or
// its last word as a prefix of three characters or more, "1uf*"), whose
// own short full-text pass narrows the parts to look in far below the kept
// sets; nothing when each word has a kept set (a frequent word, a kept
// prefix) or is too short to be few.
std::optional<std::string> narrowing_term(const DerivedData& d, const PhraseWords& phrase);

// Keeps in `parts` only the parts of `d` (which has_token_sequences) that
// hold `phrase`: its words at consecutive positions of one column, as FTS5
// matches the quoted string; the parts are looked at on jobs of `pool`
// beside this thread.
void keep_parts_holding(TaskPool& pool, const DerivedData& d, const PhraseWords& phrase, PartSet& parts);

}  // namespace qm
