// Bridge message shapes and navigation rules (see bridge_protocol.h).
#include "app/lib/bridge_protocol.h"

#include "app/common/json_text.h"
#include "app/common/json_write.h"

namespace qm {
namespace {

// Parses posted messages, writes their replies and judges navigation requests, all without shared
// state. Parsing checks the kind first, since that decides which key carries the name. The URI
// rules work on prefixes: the page's origin must match exactly, while other schemes are compared
// with ASCII letters of the URI lowered. Only the URI is lowered, so a prefix must be passed in
// lower case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view json_text) {
  auto doc = read_json_text(json_text);
  if (!doc) return fail("malformed bridge message: " + doc.error().message);
  if (!doc->is_object()) return fail("malformed bridge message: not an object");
  const Json& m = *doc;
  auto kind = m.find("kind");
  if (kind == m.end() || !kind->is_string()) return fail("malformed bridge message: no kind");
  BridgeMessage message;
  // Both accepted kinds set this before it is used, for the lookup and again for the error text.
  const char* name_key;
  if (*kind == "invoke") {
    message.kind = BridgeMessage::Kind::invoke;
    name_key = "cmd";
  } else if (*kind == "plugin") {
    message.kind = BridgeMessage::Kind::plugin;
    name_key = "name";
  } else {
    return fail("malformed bridge message: unknown kind");
  }
  auto name = m.find(name_key);
  if (name == m.end() || !name->is_string()) return fail(std::string("malformed bridge message: no ") + name_key);
  message.name = name->get<std::string>();
  auto args = m.find("args");
  // Absent args leave the message's value null; their type is not checked here.
  if (args != m.end()) message.args = *args;
  return message;
}

std::string bridge_reply_text(const Result<Json>& answer) {
  std::string text;
  if (answer) {
    text = R"({"ok":true,"value":)";
    append_json_value(text, *answer);
  } else {
    text = R"({"ok":false,"error":)";
    append_json_string(text, answer.error().message);
  }
  text += '}';
  return text;
}

bool is_page_uri(std::string_view uri) {
  return uri.size() > kPageOrigin.size() && uri.substr(0, kPageOrigin.size()) == kPageOrigin &&
         uri[kPageOrigin.size()] == '/';
}

bool is_web_url(std::string_view uri) { return starts_with_ci(uri, "http://") || starts_with_ci(uri, "https://"); }

Navigation decide_navigation(std::string_view uri, bool new_window, bool link_click) {
  // This comes before the page check, so even a page address is blocked when it asks for a new
  // window.
  if (new_window) {
    bool external = is_web_url(uri) || starts_with_ci(uri, "mailto:") || starts_with_ci(uri, "tel:");
    return link_click && external ? Navigation::open_externally : Navigation::block;
  }
  if (is_page_uri(uri)) return Navigation::allow;
  if (starts_with_ci(uri, "about:")) return Navigation::allow;
  return Navigation::block;
}

}  // namespace qm
