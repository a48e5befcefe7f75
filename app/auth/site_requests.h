#pragma once

// The three requests to the maker's web site, each authenticated with the
// session token as a Bearer credential: the session lookup, the API-token
// request and the sign-out notice. They follow no redirects, so the token is
// never carried elsewhere, and write no log events (the commands log).
// Answers are read whole, at most limits::kMaxAnswerBytes; a larger one
// fails with http::too_large_error ("answer larger than the 4 MiB limit
// from url (URL)").

#include <optional>
#include <string>
#include <string_view>

#include "app/auth/auth_user.h"
#include "app/common/result.h"

namespace qm::auth {

// Whether a token may go into a header: no control characters, ASCII only.
bool is_sendable_token(std::string_view token);
inline constexpr std::string_view kUnsendableToken = "invalid session token";

// GET <site>/api/auth/get-session. 401 and 403 answer no user; any other
// status outside 2xx fails with "session lookup failed: HTTP <code>
// <phrase>", so a passing server fault is not mistaken for a signed-out
// user. A 2xx body is read by read_session_answer.
Result<std::optional<AuthUser>> fetch_session_user(const std::string& site_base, std::string_view token);

// GET <site>/api/auth/token: the "token" string of the answer, unchanged.
// "token mint failed: HTTP <code> <phrase>" outside 2xx, "error decoding
// response body" for a body that is not JSON, "no token in /api/auth/token
// response" when "token" is missing or not a string.
Result<std::string> request_api_token(const std::string& site_base, std::string_view token);

// POST <site>/api/auth/sign-out, waited for; its outcome is dropped.
void send_sign_out_notice(const std::string& site_base, std::string_view token);

}  // namespace qm::auth
