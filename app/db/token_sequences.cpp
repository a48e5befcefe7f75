// Reading the parts' full-text tokens with FTS5's tokenizer, and matching
// quoted strings of several words on them.
#include "app/db/token_sequences.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "app/db/fts_terms.h"
#include "app/db/fts_tokenizer.h"
#include "app/db/index_words.h"
#include "app/db/parts_db.h"
#include "app/db/side_jobs.h"
#include "app/db/sqlite.h"
#include "app/logging/log.h"

namespace qm {
namespace {

// Parts whose rows one statement reads: far below the statement budget,
// and enough reads for every connection to take its share.
constexpr std::size_t kPartsPerRead = 40'000;

// The token id between two columns; words take 1 and up.
constexpr std::uint32_t kColumnEnd = 0;

void append_varint(std::string& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// The index's words by their text, for looking each token up: open
// addressing over word places, twice as many slots as words.
class WordLookup {
 public:
  explicit WordLookup(const DerivedData& d) : d_(d) {
    const std::size_t words = d.index_word_at.size() - 1;
    std::size_t slots = 16;
    while (slots < words * 2) slots *= 2;
    slots_.assign(slots, kEmpty);
    mask_ = slots - 1;
    for (std::size_t i = 0; i < words; ++i) {
      std::size_t at = hash(index_word(d, i)) & mask_;
      while (slots_[at] != kEmpty) at = (at + 1) & mask_;
      slots_[at] = static_cast<std::uint32_t>(i);
    }
  }

  // The place of `word` among the index's words; kNoId when it is none.
  std::uint32_t find(std::string_view word) const {
    for (std::size_t at = hash(word) & mask_;; at = (at + 1) & mask_) {
      const std::uint32_t i = slots_[at];
      if (i == kEmpty || index_word(d_, i) == word) return i;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = kNoId;
  // FNV-1a.
  static std::size_t hash(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  const DerivedData& d_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
};

// One read's tokens: the bytes of its parts, and each part's end in them.
struct ReadTokens {
  std::string bytes;
  std::vector<std::uint32_t> ends;
};

// What the tokenizer's callback fills for one row.
struct RowSink {
  const WordLookup& lookup;
  const std::vector<std::uint32_t>& word_token;
  std::vector<std::uint32_t>& counts;  // instances per index word, this thread's
  std::string* out = nullptr;          // the part's bytes; none for a row that is no part
  bool column_has_tokens = false;
  bool row_has_tokens = false;
  bool unknown = false;  // a token that is no index word, or one FTS5 puts at another's place
};

int on_token(void* context, int flags, const char* token, int bytes, int /*start*/, int /*end*/) {
  auto& sink = *static_cast<RowSink*>(context);
  const std::uint32_t word = (flags & FTS5_TOKEN_COLOCATED) || bytes <= 0
                                 ? kNoId
                                 : sink.lookup.find(std::string_view(token, static_cast<std::size_t>(bytes)));
  if (word == kNoId) {
    sink.unknown = true;
    return SQLITE_ERROR;  // ends the row's tokenizing
  }
  ++sink.counts[word];
  if (sink.out) {
    if (sink.row_has_tokens && !sink.column_has_tokens) append_varint(*sink.out, kColumnEnd);
    append_varint(*sink.out, sink.word_token[word]);
  }
  sink.column_has_tokens = sink.row_has_tokens = true;
  return SQLITE_OK;
}

// The table's tokenizer as FTS5 names and creates it: its name and
// arguments from the tokenize option.
struct TokenizerSpec {
  std::string name;
  std::vector<std::string> arguments;
};

// FTS5's tokenizer `spec` on one connection, deleted with this.
class Tokenizer {
 public:
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;
  ~Tokenizer() {
    if (tokenizer_) module_.xDelete(tokenizer_);
  }

  // Nothing when the connection's FTS5 lacks it or refuses its arguments.
  static std::unique_ptr<Tokenizer> open(sqlite3* db, const TokenizerSpec& spec) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (!api || api->iVersion < 2) return nullptr;
    void* user = nullptr;
    fts5_tokenizer module{};
    if (api->xFindTokenizer(api, spec.name.c_str(), &user, &module) != SQLITE_OK) return nullptr;
    std::vector<const char*> args;
    for (const auto& a : spec.arguments) args.push_back(a.c_str());
    Fts5Tokenizer* tokenizer = nullptr;
    if (module.xCreate(user, args.data(), static_cast<int>(args.size()), &tokenizer) != SQLITE_OK || !tokenizer) {
      return nullptr;
    }
    return std::unique_ptr<Tokenizer>(new Tokenizer(module, tokenizer));
  }

  // Hands each token of `text` to `sink`; false when the sink stopped it.
  bool tokenize(std::string_view text, RowSink& sink) const {
    return module_.xTokenize(tokenizer_, &sink, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
                             on_token) == SQLITE_OK &&
           !sink.unknown;
  }

 private:
  Tokenizer(fts5_tokenizer module, Fts5Tokenizer* tokenizer) : module_(module), tokenizer_(tokenizer) {}
  fts5_tokenizer module_;
  Fts5Tokenizer* tokenizer_;
};

// Why the tokens are not kept, when they are not; a failure ends the build.
struct Unread {
  std::string reason;
};
using ReadOutcome = Result<std::optional<Unread>>;

// The tokenizer of `db`'s full-text table, when the tokens can be read
// with it: a tokenizer known to fold capitals, every position kept (no
// detail option) and every column indexed.
Result<std::optional<TokenizerSpec>> table_tokenizer(const PartsDb& db) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT sql FROM sqlite_master WHERE name = 'parts_fts'");
  if (!stmt) return stmt.error();
  auto row = stmt->step();
  if (!row) return row.error();
  if (!*row) return std::optional<TokenizerSpec>{};
  const std::string sql = stmt->text_or(0, "");
  const std::string lower = ascii_lower(sql);
  if (!tokenizer_folds_ascii(sql) || lower.find("detail") != std::string::npos ||
      lower.find("unindexed") != std::string::npos) {
    return std::optional<TokenizerSpec>{};
  }
  auto words = tokenizer_words(sql);
  if (!words || words->empty()) return std::optional<TokenizerSpec>{};
  TokenizerSpec spec{words->front(), {words->begin() + 1, words->end()}};
  return std::optional<TokenizerSpec>{std::move(spec)};
}

// Reads the rows of parts [first, last) of `d` (and the rows between
// them that are no part, whose tokens are counted only) into `into`.
ReadOutcome read_parts_tokens(const PartsDb& db, const DerivedData& d, const TokenizerSpec& spec,
                              const WordLookup& lookup, std::size_t first, std::size_t last,
                              std::vector<std::uint32_t>& counts, ReadTokens& into) {
  auto connection = db.lease();
  const auto tokenizer = Tokenizer::open(connection->get(), spec);
  if (!tokenizer) return std::optional<Unread>{Unread{"FTS5's tokenizer " + spec.name + " did not open"}};
  auto stmt = SqliteStmt::prepare(*connection, "SELECT rowid, * FROM parts_fts WHERE rowid >= ?1 AND rowid <= ?2 "
                                               "ORDER BY rowid");
  if (!stmt) return stmt.error();
  const std::int64_t low = first == 0 ? std::numeric_limits<std::int64_t>::min() : d.lcsc[first];
  const std::int64_t high = last == d.part_count() ? std::numeric_limits<std::int64_t>::max() : d.lcsc[last] - 1;
  if (auto st = stmt->bind(1, SqlValue{low}); !st) return st.error();
  if (auto st = stmt->bind(2, SqlValue{high}); !st) return st.error();
  std::size_t part = first;
  const auto part_ends = [&] { into.ends.push_back(static_cast<std::uint32_t>(into.bytes.size())); };
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) break;
    const std::int64_t rowid = sqlite3_column_int64(stmt->get(), 0);
    // Parts without a full-text row hold no token.
    while (part < last && d.lcsc[part] < rowid) {
      part_ends();
      ++part;
    }
    const bool is_part = part < last && d.lcsc[part] == rowid;
    RowSink sink{lookup, d.word_token, counts, is_part ? &into.bytes : nullptr};
    const int columns = sqlite3_column_count(stmt->get());
    for (int c = 1; c < columns; ++c) {
      // FTS5 indexes a value as its text, and nothing of a NULL.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), c));
      if (!text) continue;
      sink.column_has_tokens = false;
      if (!tokenizer->tokenize({text, static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), c))}, sink)) {
        return std::optional<Unread>{Unread{"a row holds a token that is not among the index's words"}};
      }
    }
    if (is_part) {
      part_ends();
      ++part;
    }
  }
  for (; part < last; ++part) part_ends();
  return std::optional<Unread>{};
}

// Each index word's token id: its place by instances, most first, plus one.
std::vector<std::uint32_t> token_ids(const std::vector<std::uint64_t>& word_instances) {
  std::vector<std::uint32_t> order(word_instances.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return word_instances[a] > word_instances[b]; });
  std::vector<std::uint32_t> ids(order.size());
  for (std::size_t r = 0; r < order.size(); ++r) ids[order[r]] = static_cast<std::uint32_t>(r + 1);
  return ids;
}

ReadOutcome read_all_tokens(const PartsDb& db, DerivedData& d, const std::vector<std::uint64_t>& word_instances,
                            unsigned threads) {
  auto spec = table_tokenizer(db);
  if (!spec) return spec.error();
  if (!*spec) return std::optional<Unread>{Unread{"the full-text table's tokenizer or options are not read here"}};
  if (d.index_word_at.size() < 2 || word_instances.size() != d.index_word_at.size() - 1) {
    return std::optional<Unread>{Unread{"the index's words were not read"}};
  }
  d.word_token = token_ids(word_instances);
  const WordLookup lookup(d);
  const std::size_t reads = (d.part_count() + kPartsPerRead - 1) / kPartsPerRead;
  std::vector<ReadTokens> read(reads);
  std::vector<std::uint64_t> counted(word_instances.size(), 0);
  std::mutex mu;
  std::optional<ReadOutcome> stopped;
  std::atomic<std::size_t> next{0};
  run_side_by_side(db.side_pool(), threads, [&] {
    std::vector<std::uint32_t> counts(word_instances.size(), 0);
    for (std::size_t i; (i = next++) < reads;) {
      const std::size_t first = i * kPartsPerRead;
      auto outcome = read_parts_tokens(db, d, **spec, lookup, first, std::min(first + kPartsPerRead, d.part_count()),
                                       counts, read[i]);
      if (!outcome || *outcome) {
        std::lock_guard lock(mu);
        if (!stopped) stopped = std::move(outcome);
        next = reads;
        return;
      }
    }
    std::lock_guard lock(mu);
    for (std::size_t w = 0; w < counts.size(); ++w) counted[w] += counts[w];
  });
  if (stopped) return std::move(*stopped);
  // An empty library has no rows to read: its rows that are no part are
  // still to count.
  if (reads == 0) return std::optional<Unread>{Unread{"no parts"}};
  if (counted != word_instances) return std::optional<Unread>{Unread{"the tokens read differ from the index's"}};
  std::size_t total = 0;
  for (const auto& r : read) total += r.bytes.size();
  if (total > std::numeric_limits<std::uint32_t>::max()) return std::optional<Unread>{Unread{"too many tokens"}};
  d.token_bytes.reserve(total);
  d.token_at.reserve(d.part_count() + 1);
  d.token_at.push_back(0);
  for (auto& r : read) {
    const auto base = static_cast<std::uint32_t>(d.token_bytes.size());
    for (const std::uint32_t end : r.ends) d.token_at.push_back(base + end);
    d.token_bytes += r.bytes;
    r = {};
  }
  return std::optional<Unread>{};
}

}  // namespace

Status read_token_sequences(const PartsDb& db, DerivedData& d, const std::vector<std::uint64_t>& word_instances,
                            unsigned threads) {
  const logging::Stopwatch stopwatch;
  auto outcome = read_all_tokens(db, d, word_instances, threads);
  if (!outcome || *outcome) {
    d.token_bytes.clear();
    d.token_bytes.shrink_to_fit();
    d.token_at = {};
    d.word_token = {};
  }
  if (!outcome) return outcome.error();
  if (*outcome) {
    logging::info(logging::kDb, "parts' tokens not kept; quoted strings go to the full-text index",
                  {logging::text("reason", (*outcome)->reason)});
    return ok_status();
  }
  logging::info(logging::kDb, "parts' tokens read",
                {logging::display("bytes", std::to_string(d.token_bytes.size())),
                 logging::display("elapsed_ms", stopwatch.elapsed_ms())});
  return ok_status();
}

bool has_token_sequences(const DerivedData& d) {
  return !d.token_at.empty() && d.token_at.size() == d.part_count() + 1 && d.token_at.back() == d.token_bytes.size() &&
         d.index_word_at.size() >= 2 && d.word_token.size() == d.index_word_at.size() - 1;
}

namespace {

// A phrase's words as token ids: each whole word's id, and the last one's
// ids as a set when it is a prefix.
struct PhraseIds {
  std::vector<std::uint32_t> whole;  // all words but a last prefix
  std::vector<std::uint64_t> last;   // bit per token id, when the last word is a prefix
};

// Nothing when a word is in no row (then neither is the phrase).
std::optional<PhraseIds> phrase_ids(const DerivedData& d, const PhraseWords& phrase) {
  PhraseIds out;
  const std::size_t words = d.index_word_at.size() - 1;
  const std::size_t whole = phrase.words.size() - (phrase.last_is_prefix ? 1 : 0);
  for (std::size_t k = 0; k < whole; ++k) {
    const auto i = index_word_place(d, phrase.words[k]);
    if (!i) return std::nullopt;
    out.whole.push_back(d.word_token[*i]);
  }
  if (!phrase.last_is_prefix) return out;
  const std::string& prefix = phrase.words.back();
  out.last.assign((words + 1 + 63) / 64, 0);
  bool any = false;
  for (std::size_t i = first_index_word(d, prefix); i < words && index_word(d, i).starts_with(prefix); ++i) {
    const std::uint32_t id = d.word_token[i];
    if (id / 64 >= out.last.size()) continue;  // no token has it
    out.last[id / 64] |= std::uint64_t{1} << (id % 64);
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

// Whether part `p`'s tokens hold the phrase; `tokens` is scratch room.
bool part_holds(const DerivedData& d, const PhraseIds& ids, std::uint32_t p, std::vector<std::uint32_t>& tokens) {
  const std::size_t begin = d.token_at[p], end = d.token_at[p + 1];
  if (begin >= end || end > d.token_bytes.size()) return false;
  tokens.clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(d.token_bytes.data());
  for (std::size_t at = begin; at < end;) {
    std::uint32_t v = 0;
    for (int shift = 0; at < end && shift < 35; shift += 7) {
      const unsigned char b = bytes[at++];
      v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    tokens.push_back(v);
  }
  const std::size_t whole = ids.whole.size();
  const std::size_t length = whole + (ids.last.empty() ? 0 : 1);
  if (tokens.size() < length) return false;
  for (std::size_t i = 0; i + length <= tokens.size(); ++i) {
    std::size_t k = 0;
    while (k < whole && tokens[i + k] == ids.whole[k]) ++k;
    if (k < whole) continue;
    if (ids.last.empty()) return true;
    const std::uint32_t id = tokens[i + whole];
    if (id / 64 < ids.last.size() && ((ids.last[id / 64] >> (id % 64)) & 1)) return true;
  }
  return false;
}

// Candidates checked per task; fewer than two tasks' worth stay on this thread.
constexpr std::size_t kPartsPerTask = 8192;
constexpr unsigned kMostCheckThreads = 4;

}  // namespace

std::optional<std::string> narrowing_term(const DerivedData& d, const PhraseWords& phrase) {
  const std::size_t whole = phrase.words.size() - (phrase.last_is_prefix ? 1 : 0);
  const std::string* longest = nullptr;
  for (std::size_t k = 0; k < whole; ++k) {
    const std::string& w = phrase.words[k];
    if (w.size() < 2 || frequent_word(d, w)) continue;
    if (!longest || w.size() > longest->size()) longest = &w;
  }
  if (longest) return "\"" + *longest + "\"";
  const std::string& last = phrase.words.back();
  if (phrase.last_is_prefix && last.size() >= 3 && !kept_start(d, last)) return last + "*";
  return std::nullopt;
}

void keep_parts_holding(TaskPool& pool, const DerivedData& d, const PhraseWords& phrase, PartSet& parts) {
  const auto ids = phrase_ids(d, phrase);
  if (!ids) {
    parts.clear();
    return;
  }
  for (std::size_t k = 0; k < phrase.words.size(); ++k) {
    const bool prefix = phrase.last_is_prefix && k + 1 == phrase.words.size();
    if (const PartSet* kept = kept_superset(d, phrase.words[k], prefix)) parts.intersect_with(*kept);
  }
  std::vector<std::uint32_t> candidates;
  parts.for_each([&](std::uint32_t p) { candidates.push_back(p); });
  std::vector<char> holds(candidates.size(), 0);
  const std::size_t tasks = (candidates.size() + kPartsPerTask - 1) / kPartsPerTask;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::vector<std::uint32_t> tokens;
    for (std::size_t t; (t = next++) < tasks;) {
      const std::size_t end = std::min(candidates.size(), (t + 1) * kPartsPerTask);
      for (std::size_t i = t * kPartsPerTask; i < end; ++i) holds[i] = part_holds(d, *ids, candidates[i], tokens);
    }
  };
  const unsigned threads = tasks < 2 ? 1u : std::min({kMostCheckThreads, static_cast<unsigned>(tasks),
                                                       std::max(1u, std::thread::hardware_concurrency())});
  run_side_by_side(pool, threads, work);
  parts.clear();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (holds[i]) parts.insert(candidates[i]);
  }
}

}  // namespace qm
