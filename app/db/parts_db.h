#pragma once

// One open library database (`PartsDb`) and what was learnt about its
// columns when it was opened, the schema versions this build reads and the
// optional facet catalogue test. Opening lives in open_parts_db.h.
//
// A `PartsDb` is held in AppState::libraries by library key and used only
// under AppState::libraries_lock, by one thread at a time. The connection is
// read-only and query-only; nothing is ever written to a library.

#include <array>
#include <string>
#include <string_view>

#include "app/common/result.h"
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

class PartsDb {
 public:
  PartsDb(SqliteDb connection, std::string_view source_cols, bool has_range)
      : connection(std::move(connection)), source_cols(source_cols), has_range(has_range) {}

  SqliteDb connection;
  // kSourceColumns or kLegacySourceColumns.
  std::string source_cols;
  // part_specs has value_min and value_max.
  bool has_range = false;
};

// Whether the library holds a table named facet_catalog; SQLite's error text
// when the file cannot answer.
Result<bool> has_facet_catalog(const PartsDb& db);

}  // namespace qm
