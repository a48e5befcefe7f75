// The full-text pass into a part set, and the kept word-start sets.
#include "app/db/word_start_sets.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <mutex>

#include "app/db/fts_tokenizer.h"
#include "app/db/index_words.h"
#include "app/db/parts_db.h"
#include "app/db/side_jobs.h"
#include "app/db/sqlite.h"
#include "app/logging/log.h"

namespace qm {

Result<std::optional<PartSet>> read_full_text_parts(const PartsDb& db, const std::vector<std::int64_t>& lcsc,
                                                    const std::string& fts) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT rowid FROM parts_fts WHERE parts_fts MATCH ?");
  if (!stmt) return stmt.error();
  if (auto st = stmt->bind(1, SqlValue{fts}); !st) return st.error();
  PartSet set = PartSet::none(lcsc.size());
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
    // Rowids come in ascending order: each is looked up among the part
    // numbers after the last one found, in steps that double, so a pass
    // costs about its matches, not the catalog's size.
    if (rowid < last) at = 0;
    last = rowid;
    std::size_t step = 1;
    while (at + step < lcsc.size() && lcsc[at + step] < rowid) step *= 2;
    const auto from = lcsc.begin() + static_cast<std::ptrdiff_t>(at + step / 2);
    const auto to = lcsc.begin() + static_cast<std::ptrdiff_t>(std::min(at + step, lcsc.size()));
    at = static_cast<std::size_t>(std::lower_bound(from, to, rowid) - lcsc.begin());
    if (at < lcsc.size() && lcsc[at] == rowid) set.insert(static_cast<std::uint32_t>(at));
  }
  return std::optional<PartSet>{std::move(set)};
}

namespace {

// The words of `db`'s full-text index into `d`; none when they do not come
// in ascending byte order. Read through a vocabulary table in the
// temporary schema of a connection of its own (the pool's connections
// write nothing, not even there).
Status read_index_words(const PartsDb& db, DerivedData& d, std::vector<std::uint64_t>* instances) {
  auto connection = db.open_connection();
  if (!connection) return connection.error();
  if (auto st = connection->exec_each("PRAGMA query_only=OFF; CREATE VIRTUAL TABLE temp.qm_index_words USING "
                                      "fts5vocab(main, parts_fts, row); PRAGMA query_only=ON;");
      !st) {
    return st.error();
  }
  auto stmt = SqliteStmt::prepare(*connection, "SELECT term, doc, cnt FROM temp.qm_index_words");
  if (!stmt) return stmt.error();
  std::string words;
  std::vector<std::uint32_t> at{0};
  std::vector<std::uint64_t> counts;
  std::string_view last;
  // (rows holding it, word index) of each frequent word
  std::vector<std::pair<std::int64_t, std::uint32_t>> frequent;
  const auto least = static_cast<std::int64_t>(std::max<std::size_t>(1, d.lcsc.size() / kFrequentWordShare));
  // The words of each prefix of two and of three characters, and their
  // rows (a row counted once per word): a prefix of many rare words in
  // many rows keeps its own set.
  struct PrefixCount {
    std::size_t length;
    std::string prefix;
    std::size_t words = 0;
    std::int64_t rows = 0;
    std::vector<std::pair<std::int64_t, std::string>> kept;  // (rows, prefix)
    std::int64_t least;
    void flush() {
      if (words > kMostRareWords && rows >= least) kept.emplace_back(rows, prefix);
      words = 0;
      rows = 0;
    }
    void add(std::string_view word, std::int64_t n) {
      if (word.size() < length) return;
      const std::string_view p = word.substr(0, length);
      if (p != prefix) {
        flush();
        prefix = std::string(p);
      }
      ++words;
      rows += n;
    }
  };
  PrefixCount prefixes[] = {{2, {}, 0, 0, {}, least}, {3, {}, 0, 0, {}, least}};
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) break;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0));
    const std::string_view word(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 0)));
    if (words.size() + word.size() > std::numeric_limits<std::uint32_t>::max()) return ok_status();
    if (at.size() > 1 && !(last < word)) return ok_status();
    const std::int64_t rows = sqlite3_column_int64(stmt->get(), 1);
    if (rows >= least && word.find('"') == std::string_view::npos) {
      frequent.emplace_back(rows, static_cast<std::uint32_t>(at.size() - 1));
    }
    for (auto& p : prefixes) p.add(word, rows);
    counts.push_back(static_cast<std::uint64_t>(std::max<std::int64_t>(0, sqlite3_column_int64(stmt->get(), 2))));
    words += word;
    at.push_back(static_cast<std::uint32_t>(words.size()));
    last = std::string_view(words).substr(at[at.size() - 2]);
  }
  words.shrink_to_fit();
  at.shrink_to_fit();
  d.index_words = std::move(words);
  d.index_word_at = std::move(at);
  if (instances) *instances = std::move(counts);
  std::sort(frequent.begin(), frequent.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  if (frequent.size() > kMostFrequentWords) frequent.resize(kMostFrequentWords);
  std::vector<std::pair<std::int64_t, std::string>> kept;
  for (auto& p : prefixes) {
    p.flush();
    for (auto& k : p.kept) {
      const bool alnum = std::all_of(k.second.begin(), k.second.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
      });
      if (alnum) kept.push_back(std::move(k));
    }
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  if (kept.size() > kMostPrefixSets) kept.resize(kMostPrefixSets);
  d.prefixes.clear();
  for (auto& k : kept) d.prefixes.push_back(std::move(k.second));
  std::sort(d.prefixes.begin(), d.prefixes.end());
  d.frequent_words.clear();
  for (const auto& f : frequent) d.frequent_words.push_back(f.second);
  std::sort(d.frequent_words.begin(), d.frequent_words.end());
  return ok_status();
}

}  // namespace

Status read_word_starts(const PartsDb& db, DerivedData& d, unsigned threads,
                        const std::function<void(std::size_t done, std::size_t total)>& progress,
                        std::vector<std::uint64_t>* word_instances) {
  if (word_instances) word_instances->clear();
  {
    auto connection = db.lease();
    auto stmt = SqliteStmt::prepare(*connection, "SELECT sql FROM sqlite_master WHERE name = 'parts_fts'");
    if (!stmt) return stmt.error();
    auto row = stmt->step();
    if (!row) return row.error();
    d.words_fold_case = *row && tokenizer_folds_ascii(stmt->text_or(0, ""));
    d.words_split_at_signs = *row && tokenizer_splits_at_signs(stmt->text_or(0, ""));
  }
  const std::size_t characters = kWordStartCharacters.size();
  // Progress counts the character passes and, once the index's words are
  // read, the frequent words' passes too.
  std::atomic<std::size_t> total{characters};
  std::vector<PartSet> sets(characters);
  std::mutex mu;
  std::optional<Error> failure;
  std::size_t done = 0;
  // Records a pass's set; false when the passes stop.
  const auto record = [&](Result<std::optional<PartSet>> read, PartSet& into, std::atomic<std::size_t>& next,
                          std::size_t end) {
    std::lock_guard lock(mu);
    if (!read) {
      if (!failure) failure = read.error();
      next = end;
      return false;
    }
    // A set that holds no part is left empty, so that it is never used.
    if (*read && !(*read)->empty()) into = std::move(**read);
    if (progress) progress(++done, total);
    return true;
  };
  // The index's words are read first, on one connection, while the other
  // connections run the passes.
  {
    std::atomic<std::size_t> next{d.words_fold_case ? 0u : 1u};
    run_side_by_side(db.side_pool(), threads, [&] {
      for (std::size_t job; (job = next++) < characters + 1;) {
        if (job == 0) {
          // Without them, prefix terms go to FTS5 as before.
          if (auto st = read_index_words(db, d, word_instances); !st) {
            logging::warn(logging::kDb, "full-text index words not read", {logging::display("error", st.error().message)});
          }
          total += d.frequent_words.size() + d.prefixes.size();
          continue;
        }
        const std::size_t i = job - 1;
        if (!record(read_full_text_parts(db, d.lcsc, std::string(1, kWordStartCharacters[i]) + "*"), sets[i], next,
                    characters + 1)) {
          return;
        }
      }
    });
  }
  if (failure) return *failure;
  std::vector<PartSet> frequent(d.frequent_words.size());
  std::vector<PartSet> prefix_sets(d.prefixes.size());
  {
    const std::size_t jobs = frequent.size() + prefix_sets.size();
    std::atomic<std::size_t> next{0};
    run_side_by_side(db.side_pool(), threads, [&] {
      for (std::size_t i; (i = next++) < jobs;) {
        const bool word = i < frequent.size();
        const std::string fts = word ? "\"" + std::string(index_word(d, d.frequent_words[i])) + "\""
                                     : d.prefixes[i - frequent.size()] + "*";
        PartSet& into = word ? frequent[i] : prefix_sets[i - frequent.size()];
        if (!record(read_full_text_parts(db, d.lcsc, fts), into, next, jobs)) return;
      }
    });
  }
  if (failure) return *failure;
  // A frequent word whose pass found no part (FTS5 rejected it, or its
  // parts are not among the derived data's) is a rare one after all.
  std::vector<std::uint32_t> words;
  std::vector<PartSet> kept;
  for (std::size_t i = 0; i < frequent.size(); ++i) {
    if (frequent[i].empty()) continue;
    words.push_back(d.frequent_words[i]);
    kept.push_back(std::move(frequent[i]));
  }
  d.frequent_words = std::move(words);
  d.frequent_sets = std::move(kept);
  std::vector<std::string> prefixes;
  std::vector<PartSet> kept_prefixes;
  for (std::size_t i = 0; i < prefix_sets.size(); ++i) {
    if (prefix_sets[i].empty()) continue;
    prefixes.push_back(std::move(d.prefixes[i]));
    kept_prefixes.push_back(std::move(prefix_sets[i]));
  }
  d.prefixes = std::move(prefixes);
  d.prefix_sets = std::move(kept_prefixes);
  d.word_starts = std::move(sets);
  return ok_status();
}

}  // namespace qm
