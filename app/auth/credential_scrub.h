#pragma once

// Hides sign-in credentials in a text from outside before it is written to
// the log (and so to the debug bundle): the page's own log messages may
// quote an address, a header or an answer that holds one. The shapes are
// those the sign-in carries its tokens in:
//   - a bearer credential, "Bearer <token>" (any letter case);
//   - a value named like a token: "token=<v>" in a query or form (also
//     "session_token=", "?token="), "token": "<v>" in JSON or "token: <v>",
//     the name ending in "token" in any letter case;
//   - a JSON web token (the API token): three base64url pieces joined by
//     dots, the first beginning "eyJ".
// Each credential becomes kRedacted; the rest of the text is kept byte for
// byte.

#include <string>
#include <string_view>

namespace qm::auth {

inline constexpr std::string_view kRedacted = "[redacted]";

std::string scrub_credentials(std::string_view text);

}  // namespace qm::auth
