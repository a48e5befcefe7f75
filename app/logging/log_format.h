#pragma once

// The line layout shared by the standard output and the log file:
//
//   2026-01-02T03:04:05.123456Z  INFO outer{a="x"}:inner: target: message k="v" n=3
//
// time in UTC with microseconds (or "<unknown time>"), the level right-aligned
// in five columns, the open spans from the outermost in (each with its fields
// in braces when it has any, then ":"), the target and ": ", the message
// verbatim, then each field as " name=value" (text fields quoted and escaped,
// display fields as they are), and one line feed. With colour, the time and
// target are dimmed, the level coloured, span names bold, field names italic
// and the "=" dimmed.

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logging/log.h"

namespace qm::logging {

struct SpanRecord {
  std::string name;
  std::vector<Field> fields;
};

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  const std::vector<Field>& fields;
  const std::vector<SpanRecord>& spans;
};

// "YYYY-MM-DDTHH:MM:SS.ffffffZ"; years outside 0..9999 carry a sign.
std::string format_time(const timespec& time);

// The longest line written, line feed included. A message or field of
// megabytes (a page's error loop, a server's text) would otherwise become
// one line as long; a real line is a few hundred bytes, a panic report with
// its backtrace a few kilobytes.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;

// What ends a line cut to kMaxLineBytes, before its length in bytes (line
// feed not counted) and kLineCutEnd: " [... line cut: 10485812 bytes in all]".
inline constexpr std::string_view kLineCutMarker = " [... line cut: ";
inline constexpr std::string_view kLineCutEnd = " bytes in all]";

// One whole line, line feed included, at most kMaxLineBytes: a longer one
// keeps its first whole characters and ends with the cut marker (colour
// reset first) and a line feed. `time` absent: the clock could not be read.
std::string format_line(const std::optional<timespec>& time, const Record& record, bool colour);

}  // namespace qm::logging
