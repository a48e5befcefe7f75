#pragma once

#include <string>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm {

Result<Json> frontend_log(const std::string& level, const std::string& message);
Result<Json> open_log_dir();
Result<Json> get_debug_bundle(AppState& state);

}  // namespace qm
