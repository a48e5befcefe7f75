#pragma once

// The import program's answer on success: the one JSON object it prints on
// standard output, written by the program and read back by the import
// command from this one field table.
//
// The command reads it leniently: an answer it cannot read names nothing,
// and a member of another kind reads as absent (a list keeps its elements
// of the right kind), since by then the part is imported and the message
// only describes it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/common/json_fields.h"

namespace qm {

struct ImportAnswer {
  std::string symbol;                        // the symbol's name in the library
  std::string footprint;                     // the footprint's name
  std::optional<std::string> restart_hint;   // only when a table entry was added
  std::vector<std::string> warnings;         // what the program noticed, one line each
  std::string symbol_lib;                    // the symbol library file
  std::string footprint_file;                // the footprint file
  std::optional<std::string> model_file;     // the 3D model file; null without one
};

template <>
struct JsonRecord<ImportAnswer> {
  static constexpr std::string_view name = "struct ImportAnswer";
  static std::span<const JsonField<ImportAnswer>> fields();
};

// The answer object, restart_hint left out when there is none.
Json to_json(const ImportAnswer& answer);

// The answer in `stdout_text` as far as it reads (see above); every member
// at its default when the text is no JSON object.
ImportAnswer read_import_answer(std::string_view stdout_text);

}  // namespace qm
