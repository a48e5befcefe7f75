// Quoting and UTF-8 repair. The decoder follows the Unicode standard's
// "maximal subpart" practice, so a cut inside a multi-byte character yields one
// U+FFFD per stray continuation byte.
#include "app/common/text_escape.h"

#include <cstdint>

namespace qm {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes one well-formed sequence starting at `i`; returns its length, or 0
// and in `bad` the length of the maximal ill-formed subpart (at least 1).
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp, std::size_t& bad) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  int need = 0;
  unsigned lo = 0x80, hi = 0xBF;
  char32_t value = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    value = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    value = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      bad = j - i;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < lo || c > hi) {
      bad = j - i;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
    value = (value << 6) | (c & 0x3F);
  }
  cp = value;
  return j - i;
}

bool invisible(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
  switch (c) {
    case 0x00A0: case 0x00AD: case 0x061C: case 0x06DD: case 0x070F: case 0x1680:
    case 0x180E: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    case 0xFEFF: case 0x110BD: case 0x110CD: case 0xE0001:
      return true;
    default:
      break;
  }
  return (c >= 0x0600 && c <= 0x0605) || (c >= 0x2000 && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0020 && c <= 0xE007F);
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char digits[] = "0123456789abcdef";
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = digits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (n > 0) out += buffer[--n];
  out += '}';
}

void escape_into(std::string& out, std::string_view text, bool quotes) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t len = decode_one(text, i, cp, bad);
    if (len == 0) {
      out += kReplacement;
      i += bad;
      continue;
    }
    if (quotes && (cp == '"' || cp == '\\')) {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == 0) {
      out += "\\0";
    } else if (invisible(cp)) {
      append_hex_escape(out, cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  escape_into(out, text, true);
  out += '"';
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into(out, text, false);
  return out;
}

}  // namespace qm
