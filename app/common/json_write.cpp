// Compact JSON text written piece by piece (see json_write.h).
#include "app/common/json_write.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/common/json_text.h"
#include "app/common/utf8.h"

namespace qm {
namespace {

// What a byte below 0x80 needs inside a JSON string: 0 for nothing, else
// the letter of its short escape, or 'u' for \u00xx.
constexpr std::array<char, 128> kAsciiEscapes = [] {
  std::array<char, 128> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

template <class Int>
void append_integer(std::string& out, Int value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

// Whether any of the eight bytes at `p` is below 0x20, '"' or '\\' (bytes
// from 0x80 up never need one in well-formed text).
bool needs_escape(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto has_zero = [&](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t ascii = ~word & kHigh;  // the high bit of each byte below 0x80
  const std::uint64_t below_space = (word - kOnes * 0x20) & ascii;
  return (below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) & ascii;
}

// Whether all eight bytes at `p` are below 0x80.
bool is_ascii_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

bool is_marker(const Json& value, std::uint64_t subtype) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == subtype;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  const std::size_t started = out.size();
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Most texts are ASCII that needs no escape: pass over eight bytes at a
    // time while none is at or above 0x80, a control character, a quote or
    // a backslash.
    if (i + 8 <= text.size() && !needs_escape(text.data() + i) && is_ascii_word(text.data() + i)) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t bad = 0;
      if (const std::size_t n = utf8::sequence_length(text, i, bad)) {
        i += n;
        continue;
      }
      // Ill-formed UTF-8 is rare (texts from SQLite are checked on
      // reading); the library's own replacement then decides what is
      // written, for the whole text.
      out.resize(started);
      out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
    if (kAsciiEscapes[c] == 0) {
      ++i;
      continue;
    }
    out.append(text, plain_from, i - plain_from);
    plain_from = ++i;
    const char escape = kAsciiEscapes[c];
    if (escape == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(code, sizeof code);
    } else {
      const char code[] = {'\\', escape};
      out.append(code, sizeof code);
    }
  }
  out.append(text, plain_from, text.size() - plain_from);
  out += '"';
}

void append_json_number(std::string& out, std::int64_t value) { append_integer(out, value); }

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The library's own shortest form (it adds ".0" to whole numbers and
  // chooses between fixed and exponent notation as dump does).
  std::array<char, 64> buffer;
  char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), end);
}

void append_json_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

Json encoded_json(std::string_view text) {
  // One copy, without first filling the bytes with zeros.
  Json::binary_t::container_type bytes(text.begin(), text.end());
  return Json::binary(std::move(bytes), kEncodedJsonSubtype);
}

Json encoded_json_array(std::string_view items) {
  Json::binary_t::container_type bytes;
  bytes.reserve(items.size() + 2);
  bytes.push_back('[');
  bytes.insert(bytes.end(), items.begin(), items.end());
  bytes.push_back(']');
  return Json::binary(std::move(bytes), kEncodedJsonSubtype);
}

bool is_encoded_json(const Json& value) { return is_marker(value, kEncodedJsonSubtype); }

void append_json_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_json_value(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        append_json_value(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string: append_json_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::number_integer: append_integer(out, value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: append_integer(out, value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: append_json_number(out, value.get<double>()); return;
    case Json::value_t::boolean: append_json_bool(out, value.get<bool>()); return;
    case Json::value_t::binary:
      if (is_encoded_json(value)) {
        const auto& bytes = value.get_binary();
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return;
      }
      if (is_big_integer(value)) {
        append_json_number(out, std::strtod(big_integer_text(value).c_str(), nullptr));
        return;
      }
      break;
    default: break;
  }
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_value_text(const Json& value) {
  std::string out;
  append_json_value(out, value);
  return out;
}

}  // namespace qm
