// Unicode White_Space trimming and splitting over UTF-8 text.
#include "app/db/text_split.h"

namespace qm {
namespace {

// Both public functions walk the text from left to right and ask space_at at each position. A
// non-zero answer is the width of a space to skip; zero means text, which char_len steps over.
// Results are views into the caller's text, valid only while its storage lives.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length in bytes of the White_Space character at `i`, or 0 when the
// character there is not White_Space (or not well-formed).
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return is_white_space(c) ? 1 : 0;
  // The size check comes first, so a cut-off sequence is never read past the end. C2 A0 gives (2
  // << 6) | 0x20 = 0xA0, two bytes.
  if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
    return is_white_space(((c & 0x1F) << 6) | (b(i + 1) & 0x3F)) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF && i + 2 < s.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
    return is_white_space(((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F)) ? 3 : 0;
  }
  // Four-byte characters land here too, as no White_Space lies above U+3000.
  return 0;
}

// Length of the character at `i` (1 for a stray byte).
std::size_t char_len(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // A sequence cut off by the end counts as one byte, which keeps `i` within the text.
  return i + n <= s.size() ? n : 1;
}

}  // namespace

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < text.size()) {
    if (const std::size_t sp = space_at(text, i)) {
      // In a run of spaces only the first closes a token, so no empty ones arise.
      if (start != std::string_view::npos) tokens.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
      i += sp;
    } else {
      if (start == std::string_view::npos) start = i;
      i += char_len(text, i);
    }
  }
  if (start != std::string_view::npos) tokens.push_back(text.substr(start));
  return tokens;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = std::string_view::npos, end = 0, i = 0;
  while (i < text.size()) {
    if (const std::size_t sp = space_at(text, i)) {
      i += sp;
    } else {
      if (begin == std::string_view::npos) begin = i;
      i += char_len(text, i);
      // Only text moves `end`: " a b " gives begin 1, end 4.
      end = i;
    }
  }
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, end - begin);
}

}  // namespace qm
