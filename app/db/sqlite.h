#pragma once

// A thin owner of SQLite's C handles for the library queries: one move-only
// connection (`SqliteDb`), one move-only prepared statement (`SqliteStmt`),
// positional binding of `SqlValue`s and typed column reads that never fail
// (a value of another storage class, or text that is not valid UTF-8, gives
// the caller's default).
//
// Failures carry SQLite's own error text (sqlite3_errmsg of the connection).
// Nothing here is thread-safe: a connection and its statements are used by
// one thread at a time (the libraries lock serialises that).

#include <cstdint>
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
void configure_sqlite_process();

class SqliteDb {
 public:
  SqliteDb() = default;
  explicit SqliteDb(sqlite3* handle) : db_(handle) {}
  ~SqliteDb();
  SqliteDb(SqliteDb&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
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

  // Maps every page of the main database file into this connection's memory
  // map now (the first touch of a page otherwise costs the query that
  // reaches it). False when the connection reads without a map. Reads no
  // rows; the caller must be the connection's only user meanwhile.
  bool touch_memory_map() const;

 private:
  sqlite3* db_ = nullptr;
};

class SqliteStmt {
 public:
  SqliteStmt() = default;
  ~SqliteStmt();
  SqliteStmt(SqliteStmt&& other) noexcept : stmt_(other.stmt_), db_(other.db_) { other.stmt_ = nullptr; }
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
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

}  // namespace qm
