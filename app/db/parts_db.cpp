// Opening a library database and testing its schema.
#include "app/db/parts_db.h"

#include <sqlite3.h>

#include <chrono>

#include "app/db/open_parts_db.h"
#include "app/logging/log.h"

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
// Reads through a memory map of the file (up to SQLite's 2 GiB limit)
// instead of copying pages into the connection's cache: the facet and count
// scans of a large library run 15-20% faster (bench/README.md). It changes
// no answer; a library opens without it when the map is refused.
constexpr std::string_view kReadPragmas = "PRAGMA mmap_size=2147418112;";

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

Result<std::shared_ptr<PartsDb>> open_parts_db(const std::filesystem::path& path) {
  const logging::Stopwatch stopwatch;
  const std::string path_text = path.string();

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path_text.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  SqliteDb db(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) {
    const std::string cause = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return fail("Failed to open database: " + cause + ": " + path_text);
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  if (auto st = db.exec_each(kPragmas); !st) return fail("Failed to set db pragmas: " + st.error());
  (void)db.exec_each(kReadPragmas);

  std::optional<std::string> version;
  bool version_is_text = false;
  if (auto stmt = SqliteStmt::prepare(db, "SELECT value FROM meta WHERE key = 'schema_version'")) {
    if (auto row = stmt->step(); row && *row) {
      version_is_text = sqlite3_column_type(stmt->get(), 0) == SQLITE_TEXT;
      if (version_is_text) version = stmt->text_or(0, "");
    }
  }

  std::string label;
  std::string_view source_cols;
  bool has_range = false;
  if (version_is_text && version) {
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
  return std::make_shared<PartsDb>(std::move(db), source_cols, has_range);
}

Result<bool> has_facet_catalog(const PartsDb& db) {
  auto stmt =
      SqliteStmt::prepare(db.connection, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='facet_catalog'");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  return *row && stmt->int_or(0, 0) > 0;
}

}  // namespace qm
