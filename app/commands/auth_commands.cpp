// The account commands with the application's own site and browser and the
// state's credential store (app/auth/account.h).
#include "app/commands/auth_commands.h"

#include "app/auth/account.h"

namespace qm {

Result<Json> auth_sign_in(AppState& state, const std::string& site_base) {
  return auth::sign_in(state, auth::default_account_env(state, site_base));
}

Result<Json> auth_session(AppState& state, const std::string& site_base) {
  return auth::session(state, auth::default_account_env(state, site_base));
}

Result<Json> auth_sign_out(AppState& state, const std::string& site_base) {
  return auth::sign_out(state, auth::default_account_env(state, site_base));
}

Result<Json> auth_token(AppState& state, const std::string& site_base) {
  return auth::api_token(state, auth::default_account_env(state, site_base));
}

}  // namespace qm
