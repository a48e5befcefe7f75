#pragma once

// The project check behind `validate_kicad_project`: whether a folder holds a
// KiCad project file and the two library tables. Reads the folder's listing
// only; never fails and never writes.

#include <optional>
#include <string>

#include "app/common/json.h"
#include "app/common/json_fields.h"

namespace qm {

// The answer, fields in the order the page receives them.
struct KicadProjectInfo {
  bool valid = false;                       // a project file was found
  std::optional<std::string> project_name;  // its name less ".kicad_pro"
  bool has_sym_table = false;               // an entry "sym-lib-table" exists
  bool has_fp_table = false;                // an entry "fp-lib-table" exists
};

// `dir` is taken unchanged as a path. A path that is not an existing folder
// (links followed; one that cannot be examined counts as none) answers
// everything false. Otherwise the first listed entry whose name is some text,
// then ".kicad_pro" (case-sensitive), names the project, whatever its kind;
// unreadable entries are skipped; the name is converted to text with
// ill-formed bytes replaced.
KicadProjectInfo check_kicad_project(const std::string& dir);

template <>
struct JsonRecord<KicadProjectInfo> {
  static constexpr std::string_view name = "struct KicadProjectInfo";
  static std::span<const JsonField<KicadProjectInfo>> fields();
};

// The answer's JSON, members in field order (an absent name as null).
Json kicad_project_info_to_json(const KicadProjectInfo& info);

}  // namespace qm
