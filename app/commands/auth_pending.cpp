// Bodies not built yet: each answers that it is not available.
#include "app/commands/auth_commands.h"
#include "app/commands/unavailable.h"

namespace qm {

Result<Json> auth_sign_in(AppState&) { return unavailable("auth_sign_in"); }

Result<Json> auth_session(AppState&) { return unavailable("auth_session"); }

Result<Json> auth_sign_out(AppState&) { return unavailable("auth_sign_out"); }

Result<Json> auth_token(AppState&) { return unavailable("auth_token"); }

}  // namespace qm
