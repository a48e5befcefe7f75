// The usable-library check of a downloaded file.
#include "app/db/library_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/limits.h"
#include "app/db/library_file.h"
#include "app/db/open_parts_db.h"
#include "app/platform/file_io.h"

namespace qm {
namespace {

struct RequiredTable {
  std::string_view name;
  std::array<std::string_view, 14> columns;  // empty names pad the list
};

// What the searches, facets and part reads select from; the optional source
// and range columns are probed at open and need not be there.
constexpr std::array<RequiredTable, 5> kRequired = {{
    {"parts",
     {"lcsc", "category_id", "manufacturer_id", "mfr", "package", "joints", "description", "datasheet", "stock",
      "unit_price", "basic", "preferred", "has_cad", "has_model"}},
    {"categories", {"id", "category", "subcategory"}},
    {"manufacturers", {"id", "name"}},
    {"part_specs", {"lcsc", "key", "value_text", "value_num"}},
    {"parts_fts", {"lcsc"}},
}};

Status not_usable(const std::string& reason) {
  return fail(std::string(kNotAUsableLibrary) + reason, ErrorKind::damaged);
}
Status as_not_usable(const Status& reason) { return reason ? reason : not_usable(reason.error().message); }

// The column names of table (or view) `table`; none when it does not exist.
Result<std::vector<std::string>> columns_of(const SqliteDb& db, std::string_view table) {
  auto stmt = SqliteStmt::prepare(db, "SELECT name FROM pragma_table_info(?)");
  if (!stmt) return stmt.error();
  if (auto st = stmt->bind(1, SqlValue{std::string(table)}); !st) return st.error();
  std::vector<std::string> names;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) return names;
    names.push_back(stmt->text_or(0, ""));
  }
}

// What `name` is in the schema ("table", "view", ...; a virtual table is a
// table); empty when nothing has that name. Names match as SQLite matches
// them, without regard to ASCII case.
Result<std::string> object_type(const SqliteDb& db, std::string_view name) {
  auto stmt = SqliteStmt::prepare(db, "SELECT type FROM main.sqlite_master WHERE name = ? COLLATE NOCASE "
                                      "ORDER BY type = 'table' DESC LIMIT 1");
  if (!stmt) return stmt.error();
  if (auto st = stmt->bind(1, SqlValue{std::string(name)}); !st) return st.error();
  auto row = stmt->step();
  if (!row) return row.error();
  return *row ? stmt->text_or(0, "") : std::string();
}

Status check_tables(const SqliteDb& db) {
  for (const auto& table : kRequired) {
    // A view in a table's place runs its query in every search that reads
    // it, endless or as slow as its author made it.
    auto type = object_type(db, table.name);
    if (!type) return type.error();
    if (!type->empty() && *type != "table") {
      return fail(std::string(table.name) + " is a " + *type + ", not a table");
    }
    auto names = columns_of(db, table.name);
    if (!names) return names.error();
    if (names->empty()) return fail("it has no table " + std::string(table.name));
    for (auto column : table.columns) {
      if (column.empty()) continue;
      if (std::find(names->begin(), names->end(), column) == names->end()) {
        return fail("table " + std::string(table.name) + " has no column " + std::string(column));
      }
    }
  }
  return ok_status();
}

Status check_full_text(const SqliteDb& db) {
  auto stmt = SqliteStmt::prepare(db, "SELECT 1 FROM parts_fts WHERE parts_fts MATCH 'a*' LIMIT 1");
  if (!stmt) return fail("its full-text index does not answer: " + stmt.error().message);
  if (auto row = stmt->step(); !row) return fail("its full-text index does not answer: " + row.error().message);
  return ok_status();
}

Status check_integrity(const SqliteDb& db) {
  auto stmt = SqliteStmt::prepare(db, "PRAGMA quick_check(1)");
  if (!stmt) return fail("the integrity check found: " + stmt.error().message);
  auto row = stmt->step();
  if (!row) return fail("the integrity check found: " + row.error().message);
  const std::string finding = *row ? stmt->text_or(0, "") : "no answer";
  if (finding != "ok") return fail("the integrity check found: " + finding);
  return ok_status();
}

std::uint32_t big_endian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// A file shorter than the pages its header counts was cut short: the
// pages past its end are gone. The header's count is trusted only when it
// is current (its "valid for" number equals the change counter).
Status check_length(const std::filesystem::path& path) {
  const LibraryFileHead head = read_library_head(path);
  if (head.error == platform::kNotRegularFile) return fail("it is not a regular file");
  if (head.error != 0 || !head.header_complete) return fail("its header cannot be read");
  const auto& header = head.header;
  const std::uint32_t page_field = big_endian(&header[16], 2);
  const std::uint64_t page_bytes = page_field == 1 ? 65536 : page_field;
  const std::uint64_t pages = big_endian(&header[28], 4);
  const bool count_current = big_endian(&header[92], 4) == big_endian(&header[24], 4);
  if (!count_current || pages == 0) return ok_status();
  const std::uint64_t named = pages * page_bytes;
  const std::uint64_t held = head.size;
  if (held < named) {
    return fail("the file is cut short: it holds " + std::to_string(held) + " bytes of the " + std::to_string(named) +
                " its header counts");
  }
  return ok_status();
}

// SQLite's variable-length integer, as the full-text index stores its
// counts: big-endian groups of 7 bits, the high bit set on all but the
// last; a ninth byte gives all its 8 bits.
std::optional<std::uint64_t> read_varint(const unsigned char* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size && i < 9; ++i) {
    if (i == 8) return (v << 8) | p[i];
    v = (v << 7) | (p[i] & 0x7f);
    if (!(p[i] & 0x80)) return v;
  }
  return std::nullopt;
}

// The first column of the statement's one row; SQLite's text, or "no
// answer" for a statement that answers no row.
Result<std::int64_t> single_integer(const SqliteDb& db, std::string_view sql) {
  auto stmt = SqliteStmt::prepare(db, sql);
  if (!stmt) return stmt.error();
  auto row = stmt->step();
  if (!row) return row.error();
  if (!*row) return fail("no answer");
  return stmt->int_or(0, 0);
}

constexpr std::string_view kIndexDamaged = "its full-text index is damaged: ";

// Reads every term of the full-text index with its document list, through
// a vocabulary table of the connection's own temporary schema: a damaged
// block fails the read. Then the index must count as many rows as the
// table holds; an index that lost rows finds nothing for them.
Status check_full_text_index(const SqliteDb& db) {
  if (auto st = db.exec_each("PRAGMA query_only=OFF; "
                             "CREATE VIRTUAL TABLE IF NOT EXISTS temp.qm_index_terms USING fts5vocab(main, parts_fts, row);");
      !st) {
    return fail(std::string(kIndexDamaged) + st.error().message);
  }
  if (auto terms = single_integer(db, "SELECT count(*) + sum(doc) FROM temp.qm_index_terms"); !terms) {
    return fail(std::string(kIndexDamaged) + terms.error().message);
  }
  const auto rows = single_integer(db, "SELECT count(*) FROM parts_fts");
  if (!rows) return fail(std::string(kIndexDamaged) + rows.error().message);

  auto stmt = SqliteStmt::prepare(db, "SELECT block FROM parts_fts_data WHERE id = 1");
  if (!stmt) return fail(std::string(kIndexDamaged) + stmt.error().message);
  auto row = stmt->step();
  if (!row) return fail(std::string(kIndexDamaged) + row.error().message);
  if (!*row) return fail(std::string(kIndexDamaged) + "its row count is missing");
  const auto* block = static_cast<const unsigned char*>(sqlite3_column_blob(stmt->get(), 0));
  const auto indexed = read_varint(block, static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 0)));
  if (!indexed) return fail(std::string(kIndexDamaged) + "its row count cannot be read");
  if (*indexed != static_cast<std::uint64_t>(*rows)) {
    return fail(std::string(kIndexDamaged) + "it indexes " + std::to_string(*indexed) + " rows of " +
                std::to_string(*rows));
  }
  return ok_status();
}

}  // namespace

Status check_usable_library(const std::filesystem::path& path) {
  if (const LibraryFileHead head = read_library_head(path); head.error == 0 && head.size == 0) {
    return not_usable("the file is empty");
  }
  auto opened = open_parts_db(path);
  if (!opened) return not_usable(opened.error().message);
  const SqliteDb& db = (*opened)->connection;
  // Reading every page of a large library takes longer than a search may.
  (*opened)->connection.limit_statement_time(limits::kLibraryCheckBudget);
  if (auto st = check_tables(db); !st) return as_not_usable(st);
  if (auto st = check_full_text(db); !st) return as_not_usable(st);
  return as_not_usable(check_integrity(db));
}

Status check_opened_library(const std::filesystem::path& path, const SqliteDb& db) {
  if (auto st = check_length(path); !st) return st;
  if (auto st = check_tables(db); !st) return st;
  return check_full_text(db);
}

Status check_library_thoroughly(SqliteDb db) {
  db.limit_statement_time(limits::kLibraryCheckBudget);
  if (auto st = check_integrity(db); !st) return st;
  return check_full_text_index(db);
}

Result<std::shared_ptr<PartsDb>> open_installed_library(const std::filesystem::path& path) {
  // First, so that a file cut short says so rather than fail its open with
  // whatever page it lost.
  if (auto st = check_length(path); !st) return st.error();
  auto opened = open_parts_db(path);
  if (!opened) return opened.error();
  // Older builds' connections left a -wal and a -shm beside a library that
  // opened; ours never use them (library_file.h).
  remove_library_side_files(path);
  if (auto st = check_opened_library(path, (*opened)->connection); !st) return st.error();
  return opened;
}

std::string damaged_library_message(std::string_view key, std::string_view reason) {
  return "The parts library " + std::string(key) + " cannot be read (" + std::string(reason) +
         "); delete it or download it again in Settings";
}

}  // namespace qm
