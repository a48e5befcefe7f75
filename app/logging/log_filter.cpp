// Parsing and applying the QM_LOG directive list.
#include "app/logging/log_filter.h"

#include <algorithm>
#include <cctype>

#include "app/common/utf8.h"
#include "app/common/text_escape.h"

namespace qm::logging {

namespace {

std::optional<LevelFilter> parse_level(std::string_view text) {
  std::string lower(text);
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "off") return LevelFilter::off;
  if (lower == "error") return LevelFilter::error;
  if (lower == "warn") return LevelFilter::warn;
  if (lower == "info") return LevelFilter::info;
  if (lower == "debug") return LevelFilter::debug;
  if (lower == "trace") return LevelFilter::trace;
  return std::nullopt;
}

// "=" is not allowed, and neither are inner spaces, so a malformed piece is rejected instead of
// becoming a target that matches nothing.
bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool covers(std::string_view directive_target, std::string_view target) {
  if (directive_target.empty()) return true;
  if (target.size() < directive_target.size() || target.substr(0, directive_target.size()) != directive_target) {
    return false;
  }
  // The match must end at a module boundary: "a" covers "a" and "a::b", but for "ab" the rest is
  // "b", not "::".
  return target.size() == directive_target.size() || target.substr(directive_target.size(), 2) == "::";
}

}  // namespace

Filter Filter::default_filter() {
  Filter f;
  f.directives_ = {{"", LevelFilter::info},
                   {std::string(kWindowTarget), LevelFilter::warn},
                   {std::string(kWebViewTarget), LevelFilter::warn}};
  return f;
}

Filter Filter::from_env(const char* value) {
  // The null test must come first, since the value is read as a C string after it.
  if (value == nullptr || !utf8::is_valid(value)) return default_filter();
  std::string_view text(value);
  // A filter without directives passes nothing, which differs from the default used for an absent
  // variable.
  if (text.empty()) return Filter{};
  return parse(text).value_or(default_filter());
}

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter f;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view piece = trim(text.substr(0, comma));
    // Empty pieces are skipped, so "info,,gtk=warn" gives two directives; one rejected piece
    // discards the whole list.
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        // Levels are tried first, so a lone "debug" sets the level for every target and is not
        // taken as a target name.
        if (auto level = parse_level(piece)) {
          f.directives_.push_back({"", *level});
        } else if (valid_target(piece)) {
          f.directives_.push_back({std::string(piece), LevelFilter::trace});
        } else {
          return std::nullopt;
        }
      } else {
        std::string_view target = trim(piece.substr(0, eq));
        auto level = parse_level(trim(piece.substr(eq + 1)));
        // Splitting at the first "=" leaves "b=info" as the level of "a=b=info", which is
        // rejected, as is "=info" for its empty target.
        if (!level || !valid_target(target)) return std::nullopt;
        f.directives_.push_back({std::string(target), *level});
      }
    }
    // Must precede remove_prefix: npos + 1 wraps to 0, and the loop would never end.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return f;
}

// Covering directives are all prefixes of the target, so the longest is the most specific. Under
// the default filter "gtk" matches both "" and "gtk"; the latter wins, and info (3) exceeds warn
// (2), so the event is dropped.
bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    // A later directive of equal specificity overrides an earlier one.
    if (covers(d.target, target) && (best == nullptr || d.target.size() >= best->target.size())) best = &d;
  }
  // Both enums number their levels alike; off is 0, below error at 1, so it blocks every level.
  return best != nullptr && static_cast<int>(level) <= static_cast<int>(best->level);
}

// An upper bound over all targets, not a promise for one: "info,gtk=off" gives info. Without
// directives it is off.
LevelFilter Filter::max_level() const {
  LevelFilter most = LevelFilter::off;
  for (const auto& d : directives_) most = std::max(most, d.level);
  return most;
}

}  // namespace qm::logging
