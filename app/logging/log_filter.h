#pragma once

// The log filter: which events pass, by level and target.
//
// Its language is a comma-separated list of directives. A directive is a
// level alone ("error", "warn", "info", "debug", "trace" or "off", any letter
// case), which applies to every target; a target and "=" and a level, which
// applies to that target and to the targets below it ("a" covers "a::b", not
// "ab"); or a target alone, which enables every level for it. The most
// specific matching directive decides; a target no directive matches is off.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logging/log.h"

namespace qm::logging {

// 0 is off; otherwise the most verbose level that passes.
enum class LevelFilter { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

// The targets of the forwarded GLib records: the window layer (GTK, GDK,
// GLib and the rest) and the web-view layer (WebKit and JavaScriptCore).
inline constexpr std::string_view kWindowTarget = "gtk";
inline constexpr std::string_view kWebViewTarget = "webkit";

class Filter {
 public:
  struct Directive {
    std::string target;  // empty: every target
    LevelFilter level;
  };

  // Info for everything, warn for the window and web-view layers.
  static Filter default_filter();

  // The filter the environment value `QM_LOG` asks for: absent or not
  // UTF-8 gives the default; "" gives a filter that passes nothing; a value
  // with any piece the language rejects gives the default as well.
  static Filter from_env(const char* value);

  // Parses a non-empty directive list; nothing when a piece is rejected.
  static std::optional<Filter> parse(std::string_view text);

  bool enabled(Level level, std::string_view target) const;

  // The most verbose level any directive lets through.
  LevelFilter max_level() const;

  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

}  // namespace qm::logging
