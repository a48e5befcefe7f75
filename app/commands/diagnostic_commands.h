#pragma once

// The diagnostic commands: the page's own log lines, opening the log folder
// in the file manager, and the support report (see debug_bundle.h).

#include <string>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm {

Result<Json> frontend_log(const std::string& level, const std::string& message);
Result<Json> open_log_dir();
Result<Json> get_debug_bundle(AppState& state);

}  // namespace qm
