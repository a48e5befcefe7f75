#pragma once

// The signed-in session, kept in AppState::auth while the process runs. Only
// the session token outlives the process, in the credential store
// (session_store.h).

#include <chrono>
#include <optional>
#include <string>

#include "app/auth/auth_user.h"

namespace qm {

struct AuthState {
  struct ApiToken {
    std::string token;
    std::chrono::steady_clock::time_point minted_at;
  };

  std::string session_token;  // confirmed by the web site together with `user`
  auth::AuthUser user;
  std::optional<ApiToken> api_token;  // the latest minted for this session
};

}  // namespace qm
