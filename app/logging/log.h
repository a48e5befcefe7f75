#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/result.h"

// Structured logging: every event has a level, a target (the module that
// raised it) and named fields, and happens inside the spans open on its
// thread. Events go to standard output and, once attached, to the log file.
namespace qm::logging {

enum class Level { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

// A named value. Text values are written in double quotes with escapes;
// display values (paths, error texts, numbers) as they are.
struct Field {
  std::string name;
  std::string value;
  bool quoted = true;
};

inline Field text(std::string name, std::string value) { return {std::move(name), std::move(value), true}; }
inline Field display(std::string name, std::string value) { return {std::move(name), std::move(value), false}; }

// A number, in decimal.
template <std::integral T>
  requires(!std::same_as<T, bool>)
Field display(std::string name, T value) {
  return {std::move(name), std::to_string(value), false};
}

// An optional text as a span shows an argument: Some("x"), the text as a
// JSON string, or None.
Field display_optional(std::string name, const std::optional<std::string>& value);

// Module targets.
inline constexpr std::string_view kRoot = "quillmar_parts_lib";
inline constexpr std::string_view kLogging = "quillmar_parts_lib::logging";
inline constexpr std::string_view kState = "quillmar_parts_lib::state";
inline constexpr std::string_view kDb = "quillmar_parts_lib::db";
inline constexpr std::string_view kCommands = "quillmar_parts_lib::commands";
inline constexpr std::string_view kUpdater = "quillmar_parts_lib::updater";
inline constexpr std::string_view kDownload = "quillmar_parts_lib::download";
inline constexpr std::string_view kAuth = "quillmar_parts_lib::auth";
inline constexpr std::string_view kFrontend = "frontend";

bool enabled(Level level, std::string_view target);

// Lines are written as they are logged; this makes the log file's lines
// durable, before the process hands over to another (a restart).
void flush();
void event(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});

inline void error(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  event(Level::error, target, message, std::move(fields));
}
inline void warn(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  event(Level::warn, target, message, std::move(fields));
}
inline void info(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  event(Level::info, target, message, std::move(fields));
}
inline void debug(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  event(Level::debug, target, message, std::move(fields));
}

// Logs `failure` as an ERROR event of `target` (the message in its "error"
// field) and gives it back to answer; the text form builds the failure.
Error fail_logged(std::string_view target, Error failure);
inline Error fail_logged(std::string_view target, std::string message) {
  return fail_logged(target, fail(std::move(message)));
}

// The same for a result that failed; a success passes unlogged.
template <class T>
Result<T> logged(std::string_view target, Result<T> result) {
  if (!result) error(target, "", {display("error", result.error().message)});
  return result;
}

// The time since construction, for the elapsed_ms and elapsed_s fields.
class Stopwatch {
 public:
  std::int64_t elapsed_ms() const { return elapsed<std::chrono::milliseconds>(); }
  std::int64_t elapsed_s() const { return elapsed<std::chrono::seconds>(); }

 private:
  template <class Unit>
  std::int64_t elapsed() const {
    return std::chrono::duration_cast<Unit>(std::chrono::steady_clock::now() - started_).count();
  }
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// A span: entered on construction, left on destruction, on the current
// thread. Events raised while it is open carry its name and fields.
class Span {
 public:
  Span(std::string name, std::vector<Field> fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
};

}  // namespace qm::logging
