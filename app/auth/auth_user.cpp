// The site's user record as a field table on the strict JSON reading.
#include "app/auth/auth_user.h"

#include <span>

#include "app/common/json_fields.h"
#include "app/common/json_text.h"
#include "app/download/http_client.h"

namespace qm {

std::span<const JsonField<auth::AuthUser>> JsonRecord<auth::AuthUser>::fields() {
  static constexpr JsonField<auth::AuthUser> kFields[] = {
      json_field<&auth::AuthUser::id>("id", true),
      json_field<&auth::AuthUser::email>("email", true),
      json_field<&auth::AuthUser::name>("name"),
      json_field<&auth::AuthUser::image>("image"),
  };
  return kFields;
}

namespace auth {
namespace {

using UserRecord = JsonRecord<AuthUser>;

// The site's answers are a few levels deep; anything far deeper is no
// session answer.
constexpr std::size_t kMaxDepth = 128;

// The array form: the fields by position, the first two required.
Result<AuthUser> read_by_position(const Json& array, const JsonDocument& document) {
  const auto fields = UserRecord::fields();
  if (array.size() < 2 || array.size() > fields.size()) {
    return fail("invalid length " + std::to_string(array.size()) + ", expected " + std::string(UserRecord::name) +
                " with " + std::to_string(fields.size()) + " elements");
  }
  AuthUser user;
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (Status read = fields[i].read(array[i], user, &document); !read) return read.error();
  }
  return user;
}

}  // namespace

Json to_json(const AuthUser& user) { return write_json_fields(UserRecord::fields(), user); }

Result<std::optional<AuthUser>> read_session_answer(std::string_view body) {
  JsonRead read = read_json_document(body, {.max_depth = kMaxDepth, .keep_big_integers = false});
  if (!read) return fail(std::string(http::kDecodeError));
  const JsonDocument& document = read.document();
  if (!document.root.is_object()) return std::optional<AuthUser>{};
  auto user = document.root.find("user");
  if (user == document.root.end() || user->is_null()) return std::optional<AuthUser>{};
  auto decoded = user->is_array() ? read_by_position(*user, document) : JsonCodec<AuthUser>::read(*user, &document);
  if (!decoded) return decoded.error();
  return std::optional<AuthUser>(std::move(*decoded));
}

}  // namespace auth
}  // namespace qm
