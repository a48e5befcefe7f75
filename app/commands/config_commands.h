#pragma once

#include <string>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_config.h"
#include "app/state/app_state.h"

namespace qm {

Result<Json> get_app_config(AppState& state);
Result<Json> save_app_config(AppState& state, AppConfig config);
Result<Json> add_recent_project(AppState& state, const std::string& dir);

}  // namespace qm
