#pragma once

// The account commands: the browser sign-in, the session restore, the
// sign-out and the short-lived API token. Each runs as a task and takes the
// lock of AppState::auth only to copy fields out or to put a finished
// session in (or clear it), never while the web site, the credential store
// or the browser is being waited for. Session tokens, API tokens and the
// sign-in state value are never logged.

#include <chrono>
#include <functional>
#include <string>

#include "app/auth/session_store.h"
#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm::auth {

// What the commands reach outside the process; tests put stand-ins in.
struct AccountEnv {
  std::string site_base;
  const SessionStore* store = nullptr;
  // Hands the sign-in address to the system's default browser.
  std::function<Status(const std::string& url)> open_link;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::chrono::milliseconds sign_in_deadline{std::chrono::seconds(300)};
  std::chrono::milliseconds per_connection{std::chrono::seconds(10)};
};

// The application's: the sign-in site at `site_base` (Endpoints::site_base),
// the state's credential store (AppState::session_store, which must be set),
// the desktop's browser, the steady clock. The store must outlive the value.
AccountEnv default_account_env(const AppState& state, std::string site_base);

inline constexpr std::chrono::seconds kApiTokenReuse{600};

// A fresh state value: 32 lowercase hexadecimal digits from the system's
// random source.
std::string sign_in_nonce();

// <site>/auth/desktop?port=<port>&state=<state>
std::string sign_in_address(const std::string& site_base, unsigned short port, const std::string& state);

// The commands' bodies; each answers its JSON value or fails with one
// message (the dispatcher runs each inside its span and logs the failure).
Result<Json> sign_in(AppState& state, const AccountEnv& env);
Result<Json> session(AppState& state, const AccountEnv& env);
Result<Json> sign_out(AppState& state, const AccountEnv& env);
Result<Json> api_token(AppState& state, const AccountEnv& env);

}  // namespace qm::auth
