// The usable-library check of a downloaded file.
#include "app/db/library_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/common/limits.h"
#include "app/db/open_parts_db.h"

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

Status check_tables(const SqliteDb& db) {
  for (const auto& table : kRequired) {
    auto names = columns_of(db, table.name);
    if (!names) return not_usable(names.error().message);
    if (names->empty()) return not_usable("it has no table " + std::string(table.name));
    for (auto column : table.columns) {
      if (column.empty()) continue;
      if (std::find(names->begin(), names->end(), column) == names->end()) {
        return not_usable("table " + std::string(table.name) + " has no column " + std::string(column));
      }
    }
  }
  return ok_status();
}

Status check_full_text(const SqliteDb& db) {
  auto stmt = SqliteStmt::prepare(db, "SELECT 1 FROM parts_fts WHERE parts_fts MATCH 'a*' LIMIT 1");
  if (!stmt) return not_usable("its full-text index does not answer: " + stmt.error().message);
  if (auto row = stmt->step(); !row) return not_usable("its full-text index does not answer: " + row.error().message);
  return ok_status();
}

Status check_integrity(const SqliteDb& db) {
  auto stmt = SqliteStmt::prepare(db, "PRAGMA quick_check(1)");
  if (!stmt) return not_usable("the integrity check found: " + stmt.error().message);
  auto row = stmt->step();
  if (!row) return not_usable("the integrity check found: " + row.error().message);
  const std::string finding = *row ? stmt->text_or(0, "") : "no answer";
  if (finding != "ok") return not_usable("the integrity check found: " + finding);
  return ok_status();
}

}  // namespace

Status check_usable_library(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
    return not_usable("the file is empty");
  }
  auto opened = open_parts_db(path);
  if (!opened) return not_usable(opened.error().message);
  const SqliteDb& db = (*opened)->connection;
  // Reading every page of a large library takes longer than a search may.
  (*opened)->connection.limit_statement_time(limits::kLibraryCheckBudget);
  if (auto st = check_tables(db); !st) return st;
  if (auto st = check_full_text(db); !st) return st;
  return check_integrity(db);
}

}  // namespace qm
