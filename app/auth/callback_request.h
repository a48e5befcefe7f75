#pragma once

// Reading the browser's request to the sign-in's loopback port: the request
// target of its first line, the query of "http://127.0.0.1" + target as a
// URL, and the checks of the state value and the token.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/result.h"

namespace qm::auth {

inline constexpr std::string_view kMalformedCallback = "malformed callback request";
inline constexpr std::string_view kStateMismatch = "sign-in state mismatch — please retry";
inline constexpr std::string_view kNoToken = "no token in callback";
inline constexpr std::string_view kInvalidToken = "invalid token in callback";

// The second word of the first line of the request bytes (decoded as UTF-8
// with U+FFFD for invalid sequences; the line ends at the first line feed,
// one carriage return before it dropped; words split at Unicode white
// space). Absent for an empty request or a line without a second word.
std::optional<std::string> request_target(std::string_view request);

// The query of "http://127.0.0.1" + target, parsed as a WHATWG URL; absent
// when the URL has none. Fails with the parser's message ("invalid port
// number", "invalid domain character", "empty host").
Result<std::optional<std::string>> callback_query(std::string_view target);

// application/x-www-form-urlencoded pairs: "&"-separated, empty pieces
// skipped, split at the first "=", "+" as a space, percent escapes decoded
// (a "%" without two hex digits stays; invalid UTF-8 becomes U+FFFD).
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

// What a request to the port amounts to.
struct CallbackOutcome {
  bool answered = false;  // there was a request target: the browser gets a page
  // The query carried the right state value: the request is the site's own
  // redirect, and its token (or why it is unusable) settles the sign-in.
  bool right_state = false;
  Result<std::string> token = fail("");  // the token, or why the request does not sign in
};

// The whole check of one request against the state value: target, URL,
// "state" (the last occurrence, compared byte for byte), then "token" (the
// last; empty, control characters or non-ASCII refused with "invalid token
// in callback"; missing: "no token in callback").
CallbackOutcome read_callback(std::string_view request, std::string_view state);

}  // namespace qm::auth
