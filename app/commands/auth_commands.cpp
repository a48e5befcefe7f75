// The account commands with the application's own site, credential store
// and browser (app/auth/account.h).
#include "app/commands/auth_commands.h"

#include "app/auth/account.h"

namespace qm {

Result<Json> auth_sign_in(AppState& state) { return auth::sign_in(state, auth::default_account_env()); }

Result<Json> auth_session(AppState& state) { return auth::session(state, auth::default_account_env()); }

Result<Json> auth_sign_out(AppState& state) { return auth::sign_out(state, auth::default_account_env()); }

Result<Json> auth_token(AppState& state) { return auth::api_token(state, auth::default_account_env()); }

}  // namespace qm
