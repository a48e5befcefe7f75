#pragma once

// The configuration commands: read the whole configuration, save one the
// page edited, and remember a project folder among the recent ones. The
// stored form and its validation live in app/state.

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
