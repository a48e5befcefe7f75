#pragma once

// The account commands: sign in through the browser, read the session, sign
// out and hand the session's token to the page. Each runs as a task on a
// worker thread; the session itself lives in app/auth.

#include <string>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm {

// Tasks, asking the sign-in site at `site_base` (Endpoints::site_base).
Result<Json> auth_sign_in(AppState& state, const std::string& site_base);
Result<Json> auth_session(AppState& state, const std::string& site_base);
Result<Json> auth_sign_out(AppState& state, const std::string& site_base);
Result<Json> auth_token(AppState& state, const std::string& site_base);

}  // namespace qm
