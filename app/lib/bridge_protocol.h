#pragma once

// The page side of the host, as pure rules: the messages the bridge script
// (bridge/bridge.js) posts, the replies it gets, where the page lives, and
// which navigations the window allows. The window (shell/) applies them.
//
// A message is {kind: "invoke", cmd, args} or {kind: "plugin", name, args};
// each gets exactly one reply, {ok: true, value} or {ok: false, error}.

#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/result.h"

namespace qm {

// The page's origin: a scheme of our own, served from the embedded files.
inline constexpr std::string_view kPageScheme = "quillmar";
inline constexpr std::string_view kPageOrigin = "quillmar://app";
inline constexpr std::string_view kPageStartUri = "quillmar://app/index.html";

struct BridgeMessage {
  enum class Kind { invoke, plugin };
  Kind kind = Kind::invoke;
  std::string name;  // the command or plugin name
  Json args;         // as read by read_json_text; null when not given
};

// Reads one posted message from its JSON text. Fails with a short reason when
// it is not one of the two shapes.
Result<BridgeMessage> parse_bridge_message(std::string_view json_text);

// The reply envelope as compact JSON text; ill-formed UTF-8 in texts is
// replaced, non-finite numbers are written as null, and an answer's
// pre-written parts (json_write.h) are copied in as they are.
std::string bridge_reply_text(const Result<Json>& answer);

// True for a URI inside the page's origin ("quillmar://app/..."), the only
// place messages are accepted from.
bool is_page_uri(std::string_view uri);

// http:// or https:// (what the link opener accepts).
bool is_web_url(std::string_view uri);

// What the window does with a navigation request.
enum class Navigation {
  allow,           // load it in the frame
  block,           // refuse it
  open_externally  // refuse it and hand the address to the system's default handler
};

// Frames stay inside the page's origin (or an about: document). A request
// for a new window is never granted: a link click with target "_blank" to an
// http, https, mailto or tel address goes to the system's default handler,
// anything else is refused.
Navigation decide_navigation(std::string_view uri, bool new_window, bool link_click);

}  // namespace qm
