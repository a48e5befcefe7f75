#pragma once

// Text helpers every module shares: trimming and splitting at Unicode
// White_Space (the 25 code points of the Unicode property, not the C
// library's notion of a blank) over UTF-8, where ill-formed bytes are kept
// as text, the reading of a whole decimal integer, and byte counts as
// messages show them.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qm {

namespace text_detail {

inline bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length in bytes of the White_Space character at `i`, or 0 when the
// character there is not White_Space (or not well-formed).
inline std::size_t space_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return is_white_space(c) ? 1 : 0;
  if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
    return is_white_space(((c & 0x1F) << 6) | (b(i + 1) & 0x3F)) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF && i + 2 < s.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
    return is_white_space(((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F)) ? 3 : 0;
  }
  return 0;
}

// Length of the character at `i` (1 for a stray byte).
inline std::size_t char_len(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return i + n <= s.size() ? n : 1;
}

}  // namespace text_detail

// `text` without White_Space at either end.
inline std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = std::string_view::npos, end = 0, i = 0;
  while (i < text.size()) {
    if (const std::size_t sp = text_detail::space_at(text, i)) {
      i += sp;
    } else {
      if (begin == std::string_view::npos) begin = i;
      i += text_detail::char_len(text, i);
      end = i;
    }
  }
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, end - begin);
}

// The tokens of `text` between runs of White_Space; none for blank text.
inline std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < text.size()) {
    if (const std::size_t sp = text_detail::space_at(text, i)) {
      if (start != std::string_view::npos) tokens.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
      i += sp;
    } else {
      if (start == std::string_view::npos) start = i;
      i += text_detail::char_len(text, i);
    }
  }
  if (start != std::string_view::npos) tokens.push_back(text.substr(start));
  return tokens;
}

// `text` as a signed 64-bit integer: an optional "+" or "-", then one or
// more ASCII digits and nothing else; nothing when it does not fit.
inline std::optional<std::int64_t> parse_int64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const std::string digits = (negative ? "-" : "") + std::string(text);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A byte count as messages show a limit: "8 MiB", "64 KiB" or "4095 bytes",
// in the largest unit that divides it.
inline std::string byte_size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace qm
