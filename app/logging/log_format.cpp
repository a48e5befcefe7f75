// Formatting one event into one line.
#include "app/logging/log_format.h"

#include <cstdio>

#include "app/common/text_escape.h"

namespace qm::logging {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kItalic = "\x1b[3m";

// Each text is five characters wide, so what follows the level lines up across lines.
std::string_view level_text(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return " WARN";
    case Level::info: return " INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  // Reached only by a value outside the enumerators; it keeps the same width.
  return "?????";
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::error: return "\x1b[31m";
    case Level::warn: return "\x1b[33m";
    case Level::info: return "\x1b[32m";
    case Level::debug: return "\x1b[34m";
    case Level::trace: return "\x1b[35m";
  }
  return "";
}

// Each styled piece ends with its own reset, so styles do not run into the text after it. Without
// colour only the text is added.
void styled(std::string& out, std::string_view style, std::string_view text, bool colour) {
  if (colour) out += style;
  out += text;
  if (colour) out += kReset;
}

void append_field(std::string& out, const Field& f, bool colour) {
  styled(out, kItalic, f.name, colour);
  styled(out, kDim, "=", colour);
  // Quoted values go through quote_text; display values are copied unchanged, including any spaces
  // or line breaks they hold.
  if (f.quoted) {
    out += quote_text(f.value);
  } else {
    out += f.value;
  }
}

// Cuts a line longer than kMaxLineBytes (see format_line).
void cut_long_line(std::string& line, bool colour) {
  if (line.size() <= kMaxLineBytes) return;
  // The cut may remove the reset of a style already switched on, so a coloured line gets a fresh
  // one before the marker.
  std::string end = colour ? std::string(kReset) : std::string();
  end += kLineCutMarker;
  // The reported length is that of the uncut line without its newline.
  end += std::to_string(line.size() - 1);
  end += kLineCutEnd;
  end += '\n';
  // The ending's size is taken off first, so the finished line stays within kMaxLineBytes. That
  // limit must remain larger than the ending, because the subtraction is unsigned.
  std::size_t keep = kMaxLineBytes - end.size();
  // Whole characters only: back up from a continuation byte to its lead.
  while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
  line.resize(keep);
  line += end;
}

}  // namespace

std::string format_time(const timespec& time) {
  std::tm tm{};
  if (gmtime_r(&time.tv_sec, &tm) == nullptr) return "<unknown time>";
  const long long year = static_cast<long long>(tm.tm_year) + 1900;
  char year_text[32];
  if (year >= 0 && year <= 9999) {
    std::snprintf(year_text, sizeof year_text, "%04lld", year);
  } else {
    // Other years carry a sign and at least four digits: 10000 becomes "+10000" and -5 becomes
    // "-0005".
    std::snprintf(year_text, sizeof year_text, "%+05lld", year);
  }
  char buffer[96];
  // The division truncates to microseconds, so 999,999,999 ns prints as .999999 and never carries
  // into the next second.
  std::snprintf(buffer, sizeof buffer, "%s-%02d-%02dT%02d:%02d:%02d.%06ldZ", year_text, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, time.tv_nsec / 1000);
  return buffer;
}

std::string format_line(const std::optional<timespec>& time, const Record& record, bool colour) {
  std::string out;
  out.reserve(96 + record.message.size());
  styled(out, kDim, time ? format_time(*time) : std::string("<unknown time>"), colour);
  out += ' ';
  styled(out, level_colour(record.level), level_text(record.level), colour);
  out += ' ';
  // Spans print in the order held by the record, for example `load{id=7 n=2}:parse: target:
  // message`; a span without fields gets no braces.
  for (const auto& span : record.spans) {
    styled(out, kBold, span.name, colour);
    if (!span.fields.empty()) {
      styled(out, kBold, "{", colour);
      for (std::size_t i = 0; i < span.fields.size(); ++i) {
        if (i > 0) out += ' ';
        append_field(out, span.fields[i], colour);
      }
      styled(out, kBold, "}", colour);
    }
    styled(out, kDim, ":", colour);
  }
  if (!record.spans.empty()) out += ' ';
  styled(out, kDim, record.target, colour);
  styled(out, kDim, ":", colour);
  out += ' ';
  out += record.message;
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    // With no message, the first field follows the target directly.
    if (i > 0 || !record.message.empty()) out += ' ';
    append_field(out, record.fields[i], colour);
  }
  out += '\n';
  // Runs after the newline is added, because cut_long_line subtracts it from the length and
  // appends it again.
  cut_long_line(out, colour);
  return out;
}

}  // namespace qm::logging
