#pragma once

// Adding our library to a KiCad library table (sym-lib-table, fp-lib-table).
// The table is parsed, never searched as plain text; an existing entry of
// the same name is left alone, and every other byte stays as it was.

#include <optional>
#include <string>

#include "app/common/result.h"

namespace qm::import_tool {

struct TableEntry {
  std::string name;
  std::string uri;
  std::string description;
};

struct TableUpdate {
  std::optional<std::string> text;  // the new table; nothing when unchanged
  std::optional<std::string> warning;
};

// `kind` is "sym_lib_table" or "fp_lib_table". A missing table (nothing in
// `existing`) is created holding the one entry.
Result<TableUpdate> add_table_entry(const std::optional<std::string>& existing, const std::string& kind,
                                    const TableEntry& entry);

}  // namespace qm::import_tool
