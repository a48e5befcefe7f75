#include "app/auth/auth_user.h"

// The body is parsed through nlohmann's SAX interface: its DOM parser keeps
// the last of two equal keys without a word, while a user member given twice
// must be refused. The handler builds the DOM itself and watches the one
// object that matters, the root's "user".

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "app/download/http_client.h"

namespace qm::auth {
namespace {

constexpr std::size_t kMaxDepth = 128;
constexpr std::array<std::string_view, 4> kFields = {"id", "email", "name", "image"};
constexpr std::string_view kRecord = "struct AuthUser";

bool is_field(std::string_view name) {
  for (auto field : kFields)
    if (field == name) return true;
  return false;
}

class SessionSax final : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string duplicate;  // the first user member seen twice
  bool too_deep = false;

  bool null() override { return place(Json(nullptr)); }
  bool boolean(bool v) override { return place(Json(v)); }
  bool number_integer(number_integer_t v) override { return place(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return place(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return place(Json(v)); }
  bool string(string_t& v) override { return place(Json(v)); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    Frame& frame = stack_.back();
    if (frame.is_user && is_field(name) && duplicate.empty()) {
      for (const auto& seen : frame.seen) {
        if (seen == name) duplicate = name;
      }
      frame.seen.push_back(name);
    }
    frame.key = name;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    Json* value;
    bool is_user;
    std::string key;
    std::vector<std::string> seen;
  };

  Json* place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Frame& parent = stack_.back();
    if (parent.value->is_array()) {
      parent.value->push_back(std::move(value));
      return &parent.value->back();
    }
    Json& slot = (*parent.value)[parent.key];
    slot = std::move(value);
    return &slot;
  }

  bool open(Json value) {
    if (stack_.size() >= kMaxDepth) {
      too_deep = true;
      return false;
    }
    const bool is_user = stack_.size() == 1 && stack_.back().value->is_object() && stack_.back().key == "user";
    Json* placed = place(std::move(value));
    stack_.push_back(Frame{placed, is_user, {}, {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Frame> stack_;
};

// What a value is, in the reader's words.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: {
      std::string text = v.dump();
      const double d = v.get<double>();
      if (std::isfinite(d) && text.find_first_of(".eE") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

Error invalid_type(const Json& found, std::string_view expected) {
  return fail("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

// A required text member: present and a string.
Result<std::string> required_text(const Json* v, std::string_view name) {
  if (v == nullptr) return fail("missing field `" + std::string(name) + "`");
  if (!v->is_string()) return invalid_type(*v, "a string");
  return v->get<std::string>();
}

Result<AuthUser> read_fields(const Json* id, const Json* email, const Json* name, const Json* image) {
  AuthUser user;
  auto read_id = required_text(id, "id");
  if (!read_id) return Error{read_id.error()};
  user.id = std::move(*read_id);
  auto read_email = required_text(email, "email");
  if (!read_email) return Error{read_email.error()};
  user.email = std::move(*read_email);
  if (name != nullptr) {
    if (!name->is_string()) return invalid_type(*name, "a string");
    user.name = name->get<std::string>();
  }
  if (image != nullptr && !image->is_null()) {
    if (!image->is_string()) return invalid_type(*image, "a string");
    user.image = image->get<std::string>();
  }
  return user;
}

Result<AuthUser> read_user(const Json& v) {
  if (v.is_object()) {
    auto member = [&v](std::string_view name) -> const Json* {
      auto it = v.find(name);
      return it == v.end() ? nullptr : &*it;
    };
    return read_fields(member("id"), member("email"), member("name"), member("image"));
  }
  if (v.is_array()) {
    if (v.size() < 2 || v.size() > kFields.size()) {
      return fail("invalid length " + std::to_string(v.size()) + ", expected " + std::string(kRecord) +
                  " with 4 elements");
    }
    auto at = [&v](std::size_t i) -> const Json* { return i < v.size() ? &v[i] : nullptr; };
    return read_fields(at(0), at(1), at(2), at(3));
  }
  return invalid_type(v, kRecord);
}

}  // namespace

Json to_json(const AuthUser& user) {
  Json out = Json::object();
  out["id"] = user.id;
  out["email"] = user.email;
  out["name"] = user.name;
  out["image"] = user.image ? Json(*user.image) : Json(nullptr);
  return out;
}

Result<std::optional<AuthUser>> read_session_answer(std::string_view body) {
  SessionSax sax;
  const bool parsed = Json::sax_parse(body.begin(), body.end(), &sax, nlohmann::json::input_format_t::json, true);
  if (!sax.duplicate.empty()) return fail("duplicate field `" + sax.duplicate + "`");
  if (!parsed) return fail(std::string(http::kDecodeError));
  if (!sax.root.is_object()) return std::optional<AuthUser>{};
  auto user = sax.root.find("user");
  if (user == sax.root.end() || user->is_null()) return std::optional<AuthUser>{};
  auto read = read_user(*user);
  if (!read) return Error{read.error()};
  return std::optional<AuthUser>(std::move(*read));
}

}  // namespace qm::auth
