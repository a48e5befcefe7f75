#pragma once

// One open library database (`PartsDb`) and what was learnt about its
// columns when it was opened, the schema versions this build reads and the
// optional facet catalogue test. Opening lives in open_parts_db.h.
//
// A `PartsDb` is held in AppState::libraries by library key. Its queries run
// on a small pool of read-only, query-only connections to the one file: a
// query borrows a connection for as long as it runs (`lease`), so several
// queries over one library run at once, each on a connection of its own.
// Nothing is ever written to a library, so the answers it gave are kept
// with it (`answers`, see cached_answers.h) and die with it.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/executor.h"
#include "app/common/limits.h"
#include "app/common/result.h"
#include "app/db/answer_cache.h"
#include "app/db/sqlite.h"

namespace qm {

// The schema versions this build reads; a library without one is legacy and
// accepted.
inline constexpr std::array<std::string_view, 1> SUPPORTED_SCHEMA = {"0003"};

// SUPPORTED_SCHEMA joined with ", ".
std::string supported_schema_text();

// "This parts library uses schema version <found>, but this app supports
// 0003. Please update QuillMar Parts, then re-download the library."
std::string schema_message(std::string_view found);

// Source columns appended to every part column list.
inline constexpr std::string_view kSourceColumns = ", p.source, p.source_pn";
inline constexpr std::string_view kLegacySourceColumns = ", 'jlc' AS source, 'C' || p.lcsc AS source_pn";

class PartsDb;
class DerivedSearch;

// One row of a library's categories table; a name is kept only when it is
// stored as text (nothing else equals a text filter).
struct CategoryRow {
  std::int64_t id = 0;
  std::optional<std::string> category, subcategory;
};

// One borrowed connection; given back to its library when destroyed. The
// statements prepared on it must be finalized first.
class ConnectionLease {
 public:
  ConnectionLease(const PartsDb* owner, SqliteDb* connection) : owner_(owner), connection_(connection) {}
  ~ConnectionLease();
  ConnectionLease(ConnectionLease&& other) noexcept : owner_(other.owner_), connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  ConnectionLease(const ConnectionLease&) = delete;
  ConnectionLease& operator=(const ConnectionLease&) = delete;
  ConnectionLease& operator=(ConnectionLease&&) = delete;

  const SqliteDb& operator*() const { return *connection_; }
  const SqliteDb* operator->() const { return connection_; }

 private:
  const PartsDb* owner_;
  SqliteDb* connection_;
};

class PartsDb {
 public:
  // Opens one more connection to the library's file with the same settings
  // as the first.
  using Opener = std::function<Result<SqliteDb>()>;

  // The most connections one library keeps: enough for the page's search
  // and three counts of one word and those of the next while the first ones
  // still run.
  static constexpr std::size_t kMaxConnections = 8;
  // The connections warm_up prepares: the page's search and its three counts.
  static constexpr std::size_t kWarmConnections = 4;

  PartsDb(SqliteDb connection, std::string_view source_cols, bool has_range, Opener open_more = {});
  ~PartsDb();
  PartsDb(const PartsDb&) = delete;
  PartsDb& operator=(const PartsDb&) = delete;

  // The connection opened first; tests use it directly.
  SqliteDb connection;
  // kSourceColumns or kLegacySourceColumns.
  std::string source_cols;
  // part_specs has value_min and value_max.
  bool has_range = false;

  // An idle connection; when every connection is lent out another is opened
  // (up to kMaxConnections), so a new query never waits for older ones.
  // Beyond the bound, or when no further connection opens, it waits for one
  // to come back. Any thread.
  ConnectionLease lease() const;

  // Has the kernel read the file ahead and opens up to kWarmConnections
  // connections, so that the first queries do not pay for them; first of
  // all it checks whether every row of the full-text table has its lcsc,
  // cast to an integer, as its rowid.
  // Queries may run meanwhile; this takes a while and is meant for a
  // background thread.
  void warm_up() const;

  // How a full-text statement reaches the parts from the full-text table
  // `fts`: full_text_parts_join() is the "parts_fts fts ... parts p ON ..."
  // that follows FROM, full_text_condition() the condition alone. Both read
  // each row's lcsc column until warm_up has found every rowid equal to
  // it; from then on they join on the rowid, which answers the same rows
  // and reads nothing of the full-text row (a broad word's counts three
  // times as fast). The join keeps the full-text table outermost, so rows
  // come in the order they did. Any thread.
  std::string_view full_text_parts_join() const;
  std::string_view full_text_condition() const;

  // The categories table, read on first use and kept: a library never
  // changes while it is open. SQLite's error text when it cannot be read.
  Result<std::shared_ptr<const std::vector<CategoryRow>>> category_rows() const;

  // A connection of its own to the library's file, outside the pool, with
  // the pool's settings (for a long check beside the queries). The open's
  // failure text; nothing without an opener.
  Result<SqliteDb> open_connection() const;

  // Why the library cannot be read, once a check or a query found it
  // damaged; nothing while it reads well. The first reason found is kept:
  // a file does not heal while it is open. Any thread.
  std::optional<std::string> damage() const;
  void mark_damaged(const std::string& reason) const;

  // Connections opened so far (for tests).
  std::size_t connection_count() const;

  // The answers this library gave, by request. Closed (and empty) from the
  // moment the library is replaced or removed in the libraries map, under
  // the map's lock, so an answer read from this file never reaches a
  // caller of the library installed after it. Any thread.
  AnswerCache& answers() const { return answers_; }

  // The search data derived from this file (derived_search.h), once built;
  // none before, and for a library unfit for it. While a kept copy of it
  // is being read (expect_derived), waits for that read, up to
  // kDerivedReadWait, so the first requests after a start answer from it
  // rather than from the statements. Any thread.
  std::shared_ptr<const DerivedSearch> derived() const;
  void set_derived(std::shared_ptr<const DerivedSearch> derived) const;

  // Start-up found a kept copy of this file's derived data and reads it:
  // derived() waits until set_derived or derived_not_coming.
  void expect_derived() const;
  void derived_not_coming() const;
  // Far above the read of a large library's kept data (about a second at
  // three million parts): a read stuck on a failing disk never holds the
  // searches longer than this.
  static constexpr std::chrono::milliseconds kDerivedReadWait{5000};

  // Every full-text row's rowid is known to be its part number (kept with
  // the derived data of this very file), so warm_up need not read the
  // table to find out.
  void know_rowids_are_lcsc() const { rowid_is_lcsc_ = true; }

  // The workers that run the passes one request over this library splits
  // across its connections (side_jobs.h): a query's full-text passes, the
  // derived data's build and read. Kept for reuse while the library is
  // open. Any thread.
  TaskPool& side_pool() const { return side_pool_; }

 private:
  friend class ConnectionLease;
  void give_back(SqliteDb* connection) const;

  Opener open_more_;
  mutable std::mutex mu_;
  mutable std::condition_variable returned_;
  mutable std::vector<std::unique_ptr<SqliteDb>> extra_;  // opened after the first
  mutable std::vector<SqliteDb*> idle_;
  mutable std::size_t opening_ = 0;  // connections being opened right now
  mutable std::shared_ptr<const std::vector<CategoryRow>> categories_;
  mutable std::atomic<bool> rowid_is_lcsc_{false};
  mutable std::optional<std::string> damage_;  // under mu_
  mutable AnswerCache answers_{limits::kLibraryAnswerCacheBytes};
  mutable std::shared_ptr<const DerivedSearch> derived_;  // guarded by mu_
  mutable bool derived_expected_ = false;                  // guarded by mu_
  mutable std::condition_variable derived_arrived_;
  // Last, so that its workers are joined before anything they read goes.
  mutable TaskPool side_pool_{"qm-passes"};
};

// Whether the library holds a table named facet_catalog; SQLite's error text
// when the file cannot answer.
Result<bool> has_facet_catalog(const PartsDb& db);

}  // namespace qm
