#pragma once

// The signed-in user as the web site describes it, read from the session
// answer, and the record handed to the page.

#include <optional>
#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/result.h"

namespace qm::auth {

struct AuthUser {
  std::string id;
  std::string email;
  std::string name;                  // "" when the site gives none
  std::optional<std::string> image;  // the picture's address

  bool operator==(const AuthUser&) const = default;
};

// {"id", "email", "name", "image" (null when absent)}, in this order.
Json to_json(const AuthUser& user);

}  // namespace qm::auth

namespace qm {

// The user's field table: how the session answer is read and the page's
// record written.
template <>
struct JsonRecord<auth::AuthUser> {
  static constexpr std::string_view name = "struct AuthUser";
  static std::span<const JsonField<auth::AuthUser>> fields();
};

}  // namespace qm

namespace qm::auth {

// Reads a session answer body. Not JSON: "error decoding response body".
// Not an object, no "user" member or a null "user": no user. Otherwise
// "user" is read strictly: "id" and "email" required strings, "name" an
// optional string, "image" an optional string or null, other members
// ignored, a known member given twice refused; an array is read by position
// (two to four elements). The messages are "missing field `id`",
// "duplicate field `email`", "invalid type: null, expected a string",
// "invalid type: integer `5`, expected struct AuthUser" and the like.
Result<std::optional<AuthUser>> read_session_answer(std::string_view body);

}  // namespace qm::auth
