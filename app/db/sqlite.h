#pragma once

// A thin owner of SQLite's C handles for the library queries: one move-only
// connection (`SqliteDb`), one move-only prepared statement (`SqliteStmt`),
// positional binding of `SqlValue`s and typed column reads that never fail
// (a value of another storage class, or text that is not valid UTF-8, gives
// the caller's default).
//
// Failures carry SQLite's own error text (sqlite3_errmsg of the connection),
// except three that name why they ended: a statement stopped by the
// connection's time budget, one stopped because its caller no longer wants
// the answer (StatementStopScope), and a value longer than its length
// limit. Their kind follows SQLite's result code (sqlite_error_kind).
// Nothing here is thread-safe: a connection and its statements are used by
// one thread at a time (a library's pool lends each connection to one query
// at a time), so each connection's statement clock is its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/common/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

// One value to bind to a positional "?".
using SqlValue = std::variant<std::int64_t, double, std::string>;

// Sets SQLite up for this process before its first connection, once; any
// thread. SQLite keeps no memory statistics then: they take one lock shared
// by every connection on each of its allocations, so queries running at
// once on connections of their own waited for each other there (a broad
// full-text word allocates a great deal). Nothing here reads them. Does
// nothing when SQLite is already in use (the setting is then left as it is).
// Also has the process's allocator keep memory that queries free, up to a
// bound, instead of handing it back to the system at once.
void configure_sqlite_process();

// Hands the memory freed so far back to the system, that of every thread's
// pool. The pools keep what queries free for the next one
// (configure_sqlite_process), which after a library has been released
// would keep the memory its connections, answers and derived data held for
// the rest of the run, one replaced copy's worth per pool. Takes a few
// milliseconds; for after a release of that size. Any thread.
void give_back_freed_memory();

// While a scope lives, the statements its thread starts on a connection
// with a time budget also stop once `stop` is set: SQLite's progress check
// interrupts them, and a step then fails with kStoppedQueryMessage (a step
// started after the flag was set fails at once). The statements of one
// command are built deep in app/db, each on a connection leased there, but
// all run on the command's thread, so the scope marks the command's
// thread rather than every connection it may lease. Scopes nest; the flag
// must outlive the scope.
class StatementStopScope {
 public:
  explicit StatementStopScope(const std::atomic<bool>& stop);
  ~StatementStopScope();
  StatementStopScope(const StatementStopScope&) = delete;
  StatementStopScope& operator=(const StatementStopScope&) = delete;

  // The flag of the innermost scope of this thread, or nullptr.
  static const std::atomic<bool>* current();

 private:
  const std::atomic<bool>* outer_;
};

// The failure of a statement stopped through its StatementStopScope.
inline constexpr std::string_view kStoppedQueryMessage = "The library query was stopped: its answer is no longer wanted";

// The clock of the statement a connection is running, for its time budget
// and its caller's stop flag.
struct StatementClock {
  std::chrono::milliseconds budget{0};
  std::chrono::steady_clock::time_point deadline{};
  bool expired = false;
  const std::atomic<bool>* stop = nullptr;  // the running statement's StatementStopScope flag
  bool stopped = false;

  void start() {
    deadline = std::chrono::steady_clock::now() + budget;
    expired = false;
    stop = StatementStopScope::current();
    stopped = false;
  }
  bool stop_requested() const { return stop && stop->load(std::memory_order_relaxed); }
};

class SqliteStmt;

// A statement kept prepared by its connection (SqliteDb::prepare_cached).
struct CachedStatement {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  bool in_use = false;
};

class SqliteDb {
 public:
  SqliteDb() = default;
  explicit SqliteDb(sqlite3* handle) : db_(handle) {}
  ~SqliteDb();
  SqliteDb(SqliteDb&& other) noexcept
      : db_(other.db_), clock_(std::move(other.clock_)), statements_(std::move(other.statements_)) {
    other.db_ = nullptr;
  }
  SqliteDb& operator=(SqliteDb&& other) noexcept;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // SQLite's text for the connection's most recent failure.
  std::string error_text() const;

  // Prepares and steps every statement of `sql` once, in turn, ignoring the
  // rows they return; stops at the first failure with its error text.
  Status exec_each(std::string_view sql) const;

  // From now on every statement of this connection that runs longer than
  // `budget` (from its first step to its last) is stopped, and its step
  // fails with "The library query took longer than <N> seconds and was
  // stopped". Calling it again changes the budget.
  void limit_statement_time(std::chrono::milliseconds budget);

  // Whether the most recent failure was a statement stopped by the budget.
  bool stopped_by_budget() const { return clock_ && clock_->expired; }

  StatementClock* clock() const { return clock_.get(); }

  // Asks the kernel to read the connection's main database file into its
  // page cache now, in the background (the first read of a page otherwise
  // costs the query that reaches it). False when it could not be asked.
  // Reads no rows; any thread.
  bool read_ahead() const;

  // The first statement of `sql`, prepared the first time this connection
  // is given that text and kept for the next (up to kCachedStatements
  // texts, the least recently used one finalized first). The statement goes
  // back reset and unbound when its SqliteStmt ends, which must happen
  // before the connection ends. A text whose statement is in use is
  // prepared anew. Failures as SqliteStmt::prepare.
  Result<SqliteStmt> prepare_cached(std::string_view sql) const;

  // The texts a connection keeps prepared: the page's search and counts
  // with their usual filter sets.
  static constexpr std::size_t kCachedStatements = 16;

 private:
  void finalize_statements();

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementClock> clock_;  // heap-held: SQLite keeps its address
  // Heap-held entries, so a statement's entry keeps its address; the most
  // recently used last.
  mutable std::vector<std::unique_ptr<CachedStatement>> statements_;
};

// "The library query took longer than <N> seconds and was stopped".
std::string budget_message(std::chrono::milliseconds budget);

// Whether `failure` is a statement stopped for its time (its kind). A caller
// holding only the failure (its pooled connection already given back) asks
// this instead of the connection.
inline bool is_budget_stop(const Error& failure) { return failure.kind == ErrorKind::budget_stop; }

// Whether `failure` is a statement stopped for its time or through its
// StatementStopScope: either way, no other statement of the same request
// should be tried in its place.
bool is_query_stop(const Error& failure);

class SqliteStmt {
 public:
  SqliteStmt() = default;
  ~SqliteStmt();
  SqliteStmt(SqliteStmt&& other) noexcept
      : stmt_(other.stmt_), db_(other.db_), clock_(other.clock_), cached_(other.cached_) {
    other.stmt_ = nullptr;
    other.cached_ = nullptr;
  }
  SqliteStmt& operator=(SqliteStmt&& other) noexcept;
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;

  // Prepares the first statement of `sql` on `db`.
  static Result<SqliteStmt> prepare(const SqliteDb& db, std::string_view sql);

  // Binds `values` to parameters 1, 2, ... in order.
  Status bind_all(const std::vector<SqlValue>& values);
  Status bind(int index, const SqlValue& value);

  // Steps once: true with a row to read, false when done.
  Result<bool> step();

  // Typed reads of column `i` of the current row (0-based). Each gives its
  // default for any other storage class.
  std::int64_t int_or(int i, std::int64_t fallback) const;       // INTEGER only
  std::string text_or(int i, std::string_view fallback) const;   // valid UTF-8 TEXT only
  // The same text without a copy; it lasts until the next step or reset.
  std::string_view text_view_or(int i, std::string_view fallback) const;
  std::optional<std::string> opt_text(int i) const;              // valid UTF-8 TEXT only
  double real_or(int i, double fallback) const;                  // REAL, or INTEGER widened
  bool flag(int i) const;                                        // INTEGER other than 0

  sqlite3_stmt* get() const { return stmt_; }

 private:
  std::string error_text() const;
  std::optional<std::string_view> text_view(int i) const;  // valid UTF-8 TEXT only
  friend class SqliteDb;
  // Finalizes the statement, or hands a cached one back to its connection.
  void release();

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  StatementClock* clock_ = nullptr;  // the connection's, when it has a budget
  CachedStatement* cached_ = nullptr;  // the connection's entry, when kept by it
};

// The kind of a failure SQLite reported with `rc` (a primary or extended
// result code): an interrupt is the budget's stop when `clock` ran out, else
// a cancellation; a value over the length limit is too large; a corrupt file
// or one that is no database is damaged; anything else is other.
ErrorKind sqlite_error_kind(int rc, const StatementClock* clock);

// The failure of a step that ended with `rc` on `db`, of the kind above: the
// budget's or the length limit's message for those two, else SQLite's own.
Error step_failure(sqlite3* db, int rc, const StatementClock* clock);

}  // namespace qm
