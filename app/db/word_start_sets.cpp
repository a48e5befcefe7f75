// The full-text pass into a part set, and the kept word-start sets.
#include "app/db/word_start_sets.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <mutex>
#include <thread>

#include "app/db/parts_db.h"
#include "app/db/sqlite.h"
#include "app/logging/log.h"

namespace qm {

Result<std::optional<PartSet>> read_full_text_parts(const PartsDb& db, const std::vector<std::int64_t>& lcsc,
                                                    const std::string& fts) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT rowid FROM parts_fts WHERE parts_fts MATCH ?");
  if (!stmt) return stmt.error();
  if (auto st = stmt->bind(1, SqlValue{fts}); !st) return st.error();
  PartSet set((lcsc.size() + 63) / 64, 0);
  std::size_t at = 0;
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    auto row = stmt->step();
    if (!row) {
      if (is_query_stop(row.error())) return row.error();
      return std::optional<PartSet>{};  // FTS5 rejects the text
    }
    if (!*row) break;
    const std::int64_t rowid = stmt->int_or(0, 0);
    // Rowids come in ascending order; walk the part numbers along with them.
    if (rowid < last) at = 0;
    last = rowid;
    while (at < lcsc.size() && lcsc[at] < rowid) ++at;
    if (at < lcsc.size() && lcsc[at] == rowid) set[at / 64] |= std::uint64_t{1} << (at % 64);
  }
  return std::optional<PartSet>{std::move(set)};
}

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The blank-separated words of `s`.
std::vector<std::string_view> words_of(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The characters FTS5 takes in a bare word: ASCII letters and digits, "_",
// the substitute character, and every byte of a non-ASCII character.
bool bareword_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == 0x1A ||
         c >= 0x80;
}

// Whether `term` stands on its own in an FTS5 query: a bare word that is
// not an operator, or a quoted string without a quote inside, either one
// with or without the prefix star.
bool self_contained(std::string_view term) {
  if (term.ends_with('*')) term.remove_suffix(1);
  if (term.empty()) return false;
  if (term.front() == '"') {
    return term.size() >= 2 && term.back() == '"' && term.substr(1, term.size() - 2).find('"') == std::string_view::npos;
  }
  if (term == "AND" || term == "OR" || term == "NOT") return false;
  return std::all_of(term.begin(), term.end(), [](char c) { return bareword_byte(static_cast<unsigned char>(c)); });
}

}  // namespace

namespace {

// The words of `db`'s full-text index into `d`; none when they do not come
// in ascending byte order. Read through a vocabulary table in the
// temporary schema of a connection of its own (the pool's connections
// write nothing, not even there).
Status read_index_words(const PartsDb& db, DerivedData& d) {
  auto connection = db.open_connection();
  if (!connection) return connection.error();
  if (auto st = connection->exec_each("PRAGMA query_only=OFF; CREATE VIRTUAL TABLE temp.qm_index_words USING "
                                      "fts5vocab(main, parts_fts, row); PRAGMA query_only=ON;");
      !st) {
    return st.error();
  }
  auto stmt = SqliteStmt::prepare(*connection, "SELECT term FROM temp.qm_index_words");
  if (!stmt) return stmt.error();
  std::string words;
  std::vector<std::uint32_t> at{0};
  std::string_view last;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) break;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0));
    const std::string_view word(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 0)));
    if (words.size() + word.size() > std::numeric_limits<std::uint32_t>::max()) return ok_status();
    if (at.size() > 1 && !(last < word)) return ok_status();
    words += word;
    at.push_back(static_cast<std::uint32_t>(words.size()));
    last = std::string_view(words).substr(at[at.size() - 2]);
  }
  words.shrink_to_fit();
  at.shrink_to_fit();
  d.index_words = std::move(words);
  d.index_word_at = std::move(at);
  return ok_status();
}

}  // namespace

std::optional<std::vector<std::string>> index_words_starting(const DerivedData& d, std::string_view prefix,
                                                             std::size_t most) {
  if (d.index_word_at.size() < 2) return std::nullopt;
  const std::size_t n = d.index_word_at.size() - 1;
  const auto word = [&](std::size_t i) {
    return std::string_view(d.index_words).substr(d.index_word_at[i], d.index_word_at[i + 1] - d.index_word_at[i]);
  };
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (word(mid) < prefix) lo = mid + 1;
    else hi = mid;
  }
  std::vector<std::string> out;
  for (std::size_t i = lo; i < n && word(i).starts_with(prefix); ++i) {
    if (out.size() == most || word(i).find('"') != std::string_view::npos) return std::nullopt;
    out.push_back("\"" + std::string(word(i)) + "\"");
  }
  return out;
}

bool tokenizer_folds_ascii(std::string_view sql) {
  const std::string lower = ascii_lower(sql);
  const std::size_t at = lower.find("tokenize");
  if (at == std::string::npos) return true;  // FTS5's default, unicode61
  if (lower.find("tokenize", at + 1) != std::string::npos) return false;
  std::size_t i = at + std::string_view("tokenize").size();
  while (i < lower.size() && lower[i] == ' ') ++i;
  if (i >= lower.size() || lower[i] != '=') return false;
  ++i;
  while (i < lower.size() && lower[i] == ' ') ++i;
  if (i >= lower.size() || (lower[i] != '\'' && lower[i] != '"')) return false;
  const char quote = lower[i];
  const std::size_t end = lower.find(quote, i + 1);
  if (end == std::string::npos) return false;
  const std::vector<std::string_view> words = words_of(std::string_view(lower).substr(i + 1, end - i - 1));
  if (words.size() == 1) return words[0] == "unicode61" || words[0] == "ascii";
  // Taking diacritics off letters changes no ASCII character.
  return words.size() == 3 && words[0] == "unicode61" && words[1] == "remove_diacritics";
}

Status read_word_starts(const PartsDb& db, DerivedData& d, unsigned threads,
                        const std::function<void(std::size_t done, std::size_t total)>& progress) {
  {
    auto connection = db.lease();
    auto stmt = SqliteStmt::prepare(*connection, "SELECT sql FROM sqlite_master WHERE name = 'parts_fts'");
    if (!stmt) return stmt.error();
    auto row = stmt->step();
    if (!row) return row.error();
    d.words_fold_case = *row && tokenizer_folds_ascii(stmt->text_or(0, ""));
  }
  const std::size_t total = kWordStartCharacters.size();
  std::vector<PartSet> sets(total);
  // The index's words are read first, on one connection, while the other
  // connections run the passes.
  std::atomic<std::size_t> next{d.words_fold_case ? 0u : 1u};
  std::mutex mu;
  std::optional<Error> failure;
  std::size_t done = 0;
  const auto work = [&] {
    for (std::size_t job; (job = next++) < total + 1;) {
      if (job == 0) {
        // Without them, prefix terms go to FTS5 as before.
        if (auto st = read_index_words(db, d); !st) {
          logging::warn(logging::kDb, "full-text index words not read", {logging::display("error", st.error().message)});
        }
        continue;
      }
      const std::size_t i = job - 1;
      auto read = read_full_text_parts(db, d.lcsc, std::string(1, kWordStartCharacters[i]) + "*");
      std::lock_guard lock(mu);
      if (!read) {
        if (!failure) failure = read.error();
        next = total + 1;
        return;
      }
      // A set that holds no part is left empty, so that it is never used.
      if (*read && std::any_of((*read)->begin(), (*read)->end(), [](std::uint64_t w) { return w != 0; })) {
        sets[i] = std::move(**read);
      }
      if (progress) progress(++done, total);
    }
  };
  // The helpers' statements stop with the caller's.
  const std::atomic<bool>* stop = StatementStopScope::current();
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < std::max(1u, threads); ++t) {
    helpers.emplace_back([&] {
      std::optional<StatementStopScope> scope;
      if (stop) scope.emplace(*stop);
      work();
    });
  }
  work();
  for (auto& t : helpers) t.join();
  if (failure) return *failure;
  d.word_starts = std::move(sets);
  return ok_status();
}

std::optional<WordStartTerms> split_word_start_terms(std::string_view fts, const DerivedData& d,
                                                     const AnsweredTerm& answered) {
  if (d.word_starts.empty()) return std::nullopt;
  const std::vector<std::string_view> terms = words_of(fts);
  WordStartTerms out;
  for (const std::string_view term : terms) {
    if (!self_contained(term)) return std::nullopt;
    if (term.size() == 2 && term[1] == '*') {
      char c = term[0];
      if (d.words_fold_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      const std::size_t k = kWordStartCharacters.find(c);
      if (k != std::string_view::npos && !d.word_starts[k].empty()) {
        out.kept.push_back(k);
        continue;
      }
    }
    if (terms.size() > 1 && answered) {
      if (auto set = answered(term)) {
        out.answered.push_back(std::move(set));
        continue;
      }
    }
    if (d.words_fold_case && term.size() >= 2 && term.back() == '*' &&
        std::all_of(term.begin(), term.end() - 1, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      if (auto words = index_words_starting(d, ascii_lower(term.substr(0, term.size() - 1)), kMostWordsOfAPrefix)) {
        out.words.push_back(std::move(*words));
        continue;
      }
    }
    if (!out.rest.empty()) out.rest += ' ';
    out.rest += term;
    // An ASCII letter or digit is a word's character under a tokenizer
    // known to fold capitals, so the term makes at least one word.
    out.rest_worded = out.rest_worded && d.words_fold_case &&
                      std::any_of(term.begin(), term.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                      });
  }
  if (out.kept.empty() && out.answered.empty() && out.words.empty()) return std::nullopt;
  return out;
}

}  // namespace qm
