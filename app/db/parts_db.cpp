// Opening a library database and testing its schema.
#include "app/db/parts_db.h"

#include <sqlite3.h>

#include <chrono>
#include <limits>

#include "app/common/limits.h"
#include "app/db/library_file.h"
#include "app/db/open_parts_db.h"
#include "app/logging/log.h"
#include "app/platform/file_io.h"

namespace qm {

std::string supported_schema_text() {
  std::string out;
  for (auto v : SUPPORTED_SCHEMA) {
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

std::string schema_message(std::string_view found) {
  return "This parts library uses schema version " + std::string(found) + ", but this app supports " +
         supported_schema_text() + ". Please update QuillMar Parts, then re-download the library.";
}

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::string_view kPragmas = "PRAGMA journal_mode=WAL; PRAGMA query_only=ON;";
// What SQLite answers a read-only connection whose file is not in WAL mode
// when the pragmas above ask it to switch.
constexpr std::string_view kNotInWalMode = "attempt to write a readonly database";
// Pages are read with read(), never through a memory map of the file: a
// library cut short or written over while it is open would make a mapped
// page past its new end fault and end the process, where a read fails the
// one query with SQLite's error (bench/README.md has what the map saved).
// Set here even where SQLite's default maps nothing.
constexpr std::string_view kReadPragmas = "PRAGMA mmap_size=0;";

// The first column of the first row as an integer; nothing when the query
// fails or answers no row.
std::optional<std::int64_t> count_of(const SqliteDb& db, std::string_view sql) {
  auto stmt = SqliteStmt::prepare(db, sql);
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->int_or(0, 0);
}

}  // namespace

Result<SqliteDb> open_library_connection(const std::filesystem::path& path) {
  const std::string path_text = path.string();

  // A FIFO would block the open until a writer came; a device or a folder is
  // no library either. A missing file is SQLite's to report.
  const LibraryFileHead head = read_library_head(path);
  if (head.error == platform::kNotRegularFile) return fail("Failed to open database: not a regular file: " + path_text);

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(immutable_library_uri(path).c_str(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteDb db(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) {
    const std::string cause = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return fail("Failed to open database: " + cause + ": " + path_text);
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // Every setting of a library connection is made here, so each connection
  // to a library gets all of them.
  sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, limits::kMaxLibraryValueBytes);
  db.limit_statement_time(limits::kStatementBudget);

  if (auto st = db.exec_each(kPragmas); !st) return fail("Failed to set db pragmas: " + st.error().message);
  // An immutable connection reads a file in any journal mode and switches
  // none; a library that is not in WAL mode is refused as a read-only
  // connection that had to switch it would refuse it.
  if (head.is_sqlite() && !head.is_wal()) return fail("Failed to set db pragmas: " + std::string(kNotInWalMode));
  if (auto st = db.exec_each(kReadPragmas); !st) return fail("Failed to set db pragmas: " + st.error().message);
  return db;
}

Result<std::shared_ptr<PartsDb>> open_parts_db(const std::filesystem::path& path) {
  configure_sqlite_process();  // before the process's first connection
  const logging::Stopwatch stopwatch;
  const std::string path_text = path.string();

  auto opened = open_library_connection(path);
  if (!opened) return opened.error();
  SqliteDb db = std::move(*opened);

  // A version stored as a number (9, 3.0) is read as its text ("9", "3.0"),
  // so it is refused as that text would be rather than taken for legacy.
  std::optional<std::string> version;
  if (auto stmt = SqliteStmt::prepare(db, "SELECT CAST(value AS TEXT) FROM meta WHERE key = 'schema_version'")) {
    if (auto row = stmt->step(); row && *row && sqlite3_column_type(stmt->get(), 0) != SQLITE_NULL) {
      version = stmt->text_or(0, "");
    }
  }

  std::string label;
  std::string_view source_cols;
  bool has_range = false;
  if (version) {
    if (*version != SUPPORTED_SCHEMA[0]) return fail(schema_message(*version));
    label = *version;
    source_cols = kSourceColumns;
    has_range = true;
  } else {
    label = "legacy";
    has_range = count_of(db, "SELECT COUNT(*) FROM pragma_table_info('part_specs') WHERE name = 'value_min'").value_or(0) > 0;
    source_cols = count_of(db, "SELECT COUNT(*) FROM pragma_table_info('parts') WHERE name = 'source'").value_or(0) > 0
                      ? kSourceColumns
                      : kLegacySourceColumns;
  }

  logging::info(logging::kDb, "opened parts db",
                {logging::display("path", path_text), logging::text("schema_version", label),
                 logging::display("elapsed_ms", stopwatch.elapsed_ms())});
  // Once its last holder lets go of a replaced or removed library, what it
  // held (tens of megabytes of derived data and answers for a large one)
  // goes back to the system rather than stay in the allocator's pools.
  return std::shared_ptr<PartsDb>(
      new PartsDb(std::move(db), source_cols, has_range, [path]() { return open_library_connection(path); }),
      [](PartsDb* released) {
        delete released;
        give_back_freed_memory();
      });
}

PartsDb::PartsDb(SqliteDb first, std::string_view source_cols, bool has_range, Opener open_more)
    : connection(std::move(first)), source_cols(source_cols), has_range(has_range), open_more_(std::move(open_more)) {
  idle_.push_back(&connection);
}

PartsDb::~PartsDb() = default;

ConnectionLease PartsDb::lease() const {
  std::unique_lock lock(mu_);
  bool may_open = static_cast<bool>(open_more_);
  for (;;) {
    if (!idle_.empty()) {
      SqliteDb* c = idle_.back();
      idle_.pop_back();
      return ConnectionLease(this, c);
    }
    if (may_open && 1 + extra_.size() + opening_ < kMaxConnections) {
      // Others may lease and give back while this one opens.
      ++opening_;
      lock.unlock();
      auto opened = open_more_();
      lock.lock();
      --opening_;
      if (opened) {
        extra_.push_back(std::make_unique<SqliteDb>(std::move(*opened)));
        return ConnectionLease(this, extra_.back().get());
      }
      logging::warn(logging::kDb, "another library connection failed to open",
                    {logging::display("error", opened.error().message)});
      may_open = false;  // wait for one of those already open
      continue;
    }
    returned_.wait(lock, [&] { return !idle_.empty(); });
  }
}

namespace {

// A query that ended on one of these found the file damaged (or cut short
// under it), not a fault of its own.
bool is_damage_code(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR;
}

}  // namespace

void PartsDb::give_back(SqliteDb* c) const {
  // The connection's last result is that of the statement its query ended
  // with; a damaged file stays damaged for every later query.
  if (const int code = sqlite3_extended_errcode(c->get()); is_damage_code(code)) mark_damaged(c->error_text());
  {
    std::lock_guard lock(mu_);
    idle_.push_back(c);
  }
  returned_.notify_one();
}

Result<SqliteDb> PartsDb::open_connection() const {
  if (!open_more_) return fail("the library opens no further connections");
  return open_more_();
}

std::optional<std::string> PartsDb::damage() const {
  std::lock_guard lock(mu_);
  return damage_;
}

void PartsDb::mark_damaged(const std::string& reason) const {
  std::lock_guard lock(mu_);
  if (!damage_) damage_ = reason;
}

std::size_t PartsDb::connection_count() const {
  std::lock_guard lock(mu_);
  return 1 + extra_.size();
}

namespace {

// Whether every row of the full-text table has its lcsc, cast to an
// integer, as its rowid (a NULL or missing lcsc counts as not equal). Read
// in pieces of rowids, each one statement far below the statement budget,
// so a large table on a busy machine is still checked; false when a piece
// fails.
bool rowids_are_lcsc(const SqliteDb& connection) {
  constexpr std::int64_t kRowsPerPiece = 250'000;
  auto stmt = SqliteStmt::prepare(connection,
                                  "SELECT max(rowid), count(*), sum(rowid IS NOT CAST(lcsc AS INTEGER)) FROM "
                                  "(SELECT rowid, lcsc FROM parts_fts WHERE rowid > ? ORDER BY rowid LIMIT ?)");
  if (!stmt) return false;
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    if (!stmt->bind(1, SqlValue{after}) || !stmt->bind(2, SqlValue{kRowsPerPiece})) return false;
    auto row = stmt->step();
    if (!row || !*row) return false;
    const std::int64_t rows = stmt->int_or(1, 0);
    if (stmt->int_or(2, 0) != 0) return false;
    if (rows < kRowsPerPiece) return true;
    after = stmt->int_or(0, 0);
    sqlite3_reset(stmt->get());
  }
}

constexpr std::string_view kJoinByLcsc = "parts_fts fts JOIN parts p ON p.lcsc = CAST(fts.lcsc AS INTEGER)";
constexpr std::string_view kJoinByRowid = "parts_fts fts CROSS JOIN parts p ON p.lcsc = fts.rowid";

}  // namespace

std::string_view PartsDb::full_text_parts_join() const { return rowid_is_lcsc_ ? kJoinByRowid : kJoinByLcsc; }

std::string_view PartsDb::full_text_condition() const {
  // The text after " ON " of the join.
  const std::string_view join = full_text_parts_join();
  return join.substr(join.find(" ON ") + 4);
}

void PartsDb::warm_up() const {
  {
    auto first = lease();
    (void)first->read_ahead();
    // Reads the whole full-text table once: about a second at a million
    // parts, which each broad word's query then saves.
    if (!rowid_is_lcsc_ && rowids_are_lcsc(*first)) rowid_is_lcsc_ = true;
  }
  // Ready connections for the search and the three counts the page sends
  // together; the pool opens any further ones on demand.
  while (open_more_) {
    {
      std::lock_guard lock(mu_);
      if (1 + extra_.size() + opening_ >= kWarmConnections) return;
      ++opening_;
    }
    auto opened = open_more_();
    {
      std::lock_guard lock(mu_);
      --opening_;
      if (!opened) return;
      extra_.push_back(std::make_unique<SqliteDb>(std::move(*opened)));
      idle_.push_back(extra_.back().get());
    }
    returned_.notify_one();
  }
}

Result<std::shared_ptr<const std::vector<CategoryRow>>> PartsDb::category_rows() const {
  {
    std::lock_guard lock(mu_);
    if (categories_) return categories_;
  }
  auto connection = lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT id, category, subcategory FROM categories");
  if (!stmt) return stmt.error();
  auto rows = std::make_shared<std::vector<CategoryRow>>();
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) break;
    const auto text = [&](int i) -> std::optional<std::string> {
      if (sqlite3_column_type(stmt->get(), i) != SQLITE_TEXT) return std::nullopt;
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), i));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), i)));
    };
    rows->push_back(CategoryRow{stmt->int_or(0, 0), text(1), text(2)});
  }
  std::lock_guard lock(mu_);
  if (!categories_) categories_ = std::move(rows);
  return categories_;
}

std::shared_ptr<const DerivedSearch> PartsDb::derived() const {
  std::unique_lock lock(mu_);
  if (derived_expected_) derived_arrived_.wait_for(lock, kDerivedReadWait, [&] { return !derived_expected_; });
  return derived_;
}

void PartsDb::set_derived(std::shared_ptr<const DerivedSearch> derived) const {
  {
    std::lock_guard lock(mu_);
    derived_ = std::move(derived);
    derived_expected_ = false;
  }
  derived_arrived_.notify_all();
}

void PartsDb::expect_derived() const {
  std::lock_guard lock(mu_);
  if (!derived_) derived_expected_ = true;
}

void PartsDb::derived_not_coming() const {
  {
    std::lock_guard lock(mu_);
    derived_expected_ = false;
  }
  derived_arrived_.notify_all();
}

ConnectionLease::~ConnectionLease() {
  if (connection_) owner_->give_back(connection_);
}

Result<bool> has_facet_catalog(const PartsDb& db) {
  auto connection = db.lease();
  auto stmt =
      SqliteStmt::prepare(*connection, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='facet_catalog'");
  if (!stmt) return stmt.error();
  auto row = stmt->step();
  if (!row) return row.error();
  return *row && stmt->int_or(0, 0) > 0;
}

}  // namespace qm
