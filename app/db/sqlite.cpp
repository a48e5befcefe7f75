// The SQLite handle owners and typed column reads.
#include "app/db/sqlite.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/common/limits.h"
#include "app/common/utf8.h"

namespace qm {

SqliteDb::~SqliteDb() {
  finalize_statements();
  if (db_) sqlite3_close_v2(db_);
}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
  if (this != &other) {
    finalize_statements();
    if (db_) sqlite3_close_v2(db_);
    db_ = other.db_;
    clock_ = std::move(other.clock_);
    statements_ = std::move(other.statements_);
    other.db_ = nullptr;
  }
  return *this;
}

void SqliteDb::finalize_statements() {
  for (const auto& entry : statements_) sqlite3_finalize(entry->stmt);
  statements_.clear();
}

Result<SqliteStmt> SqliteDb::prepare_cached(std::string_view sql) const {
  for (auto it = statements_.begin(); it != statements_.end(); ++it) {
    CachedStatement& entry = **it;
    if (entry.in_use || entry.sql != sql) continue;
    entry.in_use = true;
    std::rotate(it, it + 1, statements_.end());  // now the most recently used
    SqliteStmt stmt;
    stmt.stmt_ = entry.stmt;
    stmt.db_ = db_;
    stmt.clock_ = clock_.get();
    stmt.cached_ = &entry;
    return stmt;
  }
  auto prepared = SqliteStmt::prepare(*this, sql);
  if (!prepared) return prepared;
  if (statements_.size() >= kCachedStatements) {
    const auto idle = std::find_if(statements_.begin(), statements_.end(), [](const auto& e) { return !e->in_use; });
    if (idle == statements_.end()) return prepared;  // every kept statement is in use: this one is not kept
    sqlite3_finalize((*idle)->stmt);
    statements_.erase(idle);
  }
  statements_.push_back(std::make_unique<CachedStatement>(CachedStatement{std::string(sql), prepared->stmt_, true}));
  prepared->cached_ = statements_.back().get();
  return prepared;
}

namespace {

// Blocks below this size come from the allocator's pools, which keep up to
// kKeptFreeBytes of freed memory each (bench/README.md, first query).
constexpr int kSortBlockBytes = 32 * 1024 * 1024;
constexpr int kKeptFreeBytes = 128 * 1024 * 1024;
// The allocator's arenas for the whole process (configure_sqlite_process).
constexpr int kMallocArenas = 4;

// Asked by SQLite every few thousand steps: non-zero stops the statement.
int past_deadline(void* data) {
  auto* clock = static_cast<StatementClock*>(data);
  if (clock->stop_requested()) {
    clock->stopped = true;
    return 1;
  }
  if (std::chrono::steady_clock::now() < clock->deadline) return 0;
  clock->expired = true;
  return 1;
}

}  // namespace

namespace {
constexpr std::string_view kBudgetHead = "The library query took longer than ";
constexpr std::string_view kBudgetTail = " seconds and was stopped";
}  // namespace

std::string budget_message(std::chrono::milliseconds budget) {
  const auto seconds = std::chrono::duration<double>(budget).count();
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return std::string(kBudgetHead) + text + std::string(kBudgetTail);
}

namespace {
// The innermost StatementStopScope of each thread.
thread_local const std::atomic<bool>* t_stop_flag = nullptr;
}  // namespace

StatementStopScope::StatementStopScope(const std::atomic<bool>& stop) : outer_(t_stop_flag) { t_stop_flag = &stop; }
StatementStopScope::~StatementStopScope() { t_stop_flag = outer_; }
const std::atomic<bool>* StatementStopScope::current() { return t_stop_flag; }

bool is_query_stop(const Error& failure) {
  return failure.kind == ErrorKind::cancelled || failure.kind == ErrorKind::budget_stop;
}

ErrorKind sqlite_error_kind(int rc, const StatementClock* clock) {
  switch (rc & 0xff) {  // the primary code of an extended one
    case SQLITE_INTERRUPT: return clock && clock->expired && !clock->stopped ? ErrorKind::budget_stop : ErrorKind::cancelled;
    case SQLITE_TOOBIG: return ErrorKind::too_large;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ErrorKind::damaged;
    default: return ErrorKind::other;
  }
}

Error step_failure(sqlite3* db, int rc, const StatementClock* clock) {
  const ErrorKind kind = sqlite_error_kind(rc, clock);
  if (rc == SQLITE_INTERRUPT && clock && clock->stopped) return fail(std::string(kStoppedQueryMessage), kind);
  if (kind == ErrorKind::budget_stop) return fail(budget_message(clock->budget), kind);
  if (rc == SQLITE_TOOBIG && db) {
    const int bytes = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    return fail("The library holds a value longer than " + std::to_string(bytes / (1024 * 1024)) +
                    " MiB, more than this app reads",
                kind);
  }
  return fail(db ? sqlite3_errmsg(db) : "out of memory", kind);
}

void SqliteDb::limit_statement_time(std::chrono::milliseconds budget) {
  if (!clock_) clock_ = std::make_unique<StatementClock>();
  clock_->budget = budget;
  clock_->start();
  sqlite3_progress_handler(db_, limits::kBudgetCheckSteps, past_deadline, clock_.get());
}

std::string SqliteDb::error_text() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

Status SqliteDb::exec_each(std::string_view sql) const {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (const int rc = sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail); rc != SQLITE_OK) {
      return fail(error_text(), sqlite_error_kind(rc, nullptr));
    }
    rest = tail;
    if (!raw) continue;  // only blanks or a comment were left
    if (clock_) clock_->start();
    const int rc = sqlite3_step(raw);
    sqlite3_finalize(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return step_failure(db_, rc, clock_.get());
  }
  return ok_status();
}

bool SqliteDb::read_ahead() const {
  const char* name = sqlite3_db_filename(db_, "main");
  if (!name || !*name) return false;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The kernel reads in the background; the call returns at once.
  const bool asked = ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED) == 0;
  ::close(fd);
  return asked;
}

SqliteStmt::~SqliteStmt() { release(); }

void SqliteStmt::release() {
  if (!stmt_) return;
  if (cached_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    cached_->in_use = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  cached_ = nullptr;
}

SqliteStmt& SqliteStmt::operator=(SqliteStmt&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = other.stmt_;
    db_ = other.db_;
    clock_ = other.clock_;
    cached_ = other.cached_;
    other.stmt_ = nullptr;
    other.cached_ = nullptr;
  }
  return *this;
}

Result<SqliteStmt> SqliteStmt::prepare(const SqliteDb& db, std::string_view sql) {
  SqliteStmt stmt;
  stmt.db_ = db.get();
  stmt.clock_ = db.clock();
  if (const int rc = sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &stmt.stmt_, nullptr);
      rc != SQLITE_OK) {
    return fail(db.error_text(), sqlite_error_kind(rc, nullptr));
  }
  if (!stmt.stmt_) return fail("not an SQL statement");
  return stmt;
}

void configure_sqlite_process() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // A broad word's sort takes megabytes in growing blocks. With the
    // allocator's defaults each such block was a mapping of its own, or the
    // freed memory went back to the system at once, so every sort faulted
    // its memory in anew (about a thousand pages for "0402 10k" sorted by
    // stock). Memory freed by one query now stays for the next.
    (void)mallopt(M_MMAP_THRESHOLD, kSortBlockBytes);
    (void)mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    // Each thread allocates from an arena of its own by default, up to
    // eight per core, and memory freed in an arena stays there. The workers
    // of a library's side pool live as long as the library, so thirty
    // reinstalls of a 100k library left some 30 MiB more in their arenas;
    // with a few arenas shared by every thread it stays under 20 MiB
    // (small blocks still come from each thread's own cache).
    (void)mallopt(M_ARENA_MAX, kMallocArenas);
  });
}

void give_back_freed_memory() { (void)malloc_trim(0); }

std::string SqliteStmt::error_text() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

Status SqliteStmt::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else {
    const auto& s = std::get<std::string>(value);
    rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) return fail(error_text());
  return ok_status();
}

Status SqliteStmt::bind_all(const std::vector<SqlValue>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (auto st = bind(static_cast<int>(i + 1), values[i]); !st) return st;
  }
  return ok_status();
}

Result<bool> SqliteStmt::step() {
  // The budget covers the statement from its first step to its last.
  if (clock_ && !sqlite3_stmt_busy(stmt_)) clock_->start();
  if (clock_ && clock_->stop_requested()) return fail(std::string(kStoppedQueryMessage), ErrorKind::cancelled);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return step_failure(db_, rc, clock_);
}

// Each typed read takes the column's value once and reads it with the
// value functions: every sqlite3_column_* call looks the column up and
// checks the connection's state anew (about a quarter of a 100-row page's
// reading). SQLite calls such values unprotected, which matters only to a
// connection shared by threads; a library connection is used by one
// thread at a time.
std::int64_t SqliteStmt::int_or(int i, std::int64_t fallback) const {
  sqlite3_value* v = sqlite3_column_value(stmt_, i);
  if (sqlite3_value_type(v) != SQLITE_INTEGER) return fallback;
  return sqlite3_value_int64(v);
}

std::optional<std::string_view> SqliteStmt::text_view(int i) const {
  sqlite3_value* v = sqlite3_column_value(stmt_, i);
  if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  const int n = sqlite3_value_bytes(v);
  std::string_view bytes(p ? p : "", p ? static_cast<std::size_t>(n) : 0);
  if (!utf8::is_valid(bytes)) return std::nullopt;
  return bytes;
}

std::string_view SqliteStmt::text_view_or(int i, std::string_view fallback) const {
  return text_view(i).value_or(fallback);
}

std::optional<std::string> SqliteStmt::opt_text(int i) const {
  auto view = text_view(i);
  if (!view) return std::nullopt;
  return std::string(*view);
}

std::string SqliteStmt::text_or(int i, std::string_view fallback) const { return std::string(text_view_or(i, fallback)); }

double SqliteStmt::real_or(int i, double fallback) const {
  sqlite3_value* v = sqlite3_column_value(stmt_, i);
  switch (sqlite3_value_type(v)) {
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
    default: return fallback;
  }
}

bool SqliteStmt::flag(int i) const { return int_or(i, 0) != 0; }


}  // namespace qm
