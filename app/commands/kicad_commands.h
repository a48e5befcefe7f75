#pragma once

#include <optional>
#include <string>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm {

struct ImportPartArgs {
  std::string lcsc_id;
  std::string scope;
  std::optional<std::string> project_dir;
  std::string symbol_text;
  std::string symbol_name;
  std::string footprint_text;
  std::string footprint_name;
  bool has_model = false;
};

// In place.
Result<Json> detect_kicad();
Result<Json> list_kicad_projects(const std::string& dir);

// Task.
Result<Json> import_part(AppState& state, const ImportPartArgs& args);

}  // namespace qm
