// Strict JSON text reading through the SAX interface (see json_reader.h).
#include "app/lib/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qm {
namespace {

// Builds the document as the parser reports it. Containers on `stack_` are
// only ever appended to while they are the innermost open one, so pointers
// into their parents stay valid.
class DocumentBuilder {
 public:
  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(std::int64_t v) { return put(Json(v)); }
  bool number_unsigned(std::uint64_t v) { return put(Json(v)); }
  // The parser reports a whole number here when it fits neither 64-bit integer type, handing over
  // the rounded double and the text as written. 18446744073709551616 (2^64) has no point or
  // exponent, so its digits are kept as the marker; 1e3 has an exponent and is stored as the
  // double 1000.
  bool number_float(double v, const std::string& raw) {
    if (raw.find_first_of(".eE") == std::string::npos) {
      // A whole number too long for 64 bits.
      return put(Json::binary(std::vector<std::uint8_t>(raw.begin(), raw.end()), kBigIntegerSubtype));
    }
    return put(Json(v));
  }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    stack_.push_back(slot(Json::object()));
    return true;
  }
  // Held until the member's value arrives. A nested object may overwrite it, which does no harm:
  // in {"a":{"b":1},"c":2} the slot for a is made before b is read.
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    stack_.push_back(slot(Json::array()));
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  // Returning false ends the parse, so read_json_text sees a false result and takes the reason
  // from error_.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = ex.what();
    return false;
  }

  // Moves the document out, so it is good for one call, after a successful parse.
  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  bool put(Json v) {
    slot(std::move(v));
    return true;
  }
  // Places a value and returns its address inside the document. The start callbacks push that
  // address as the new innermost container; put() drops it, since a scalar or string has nothing
  // to fill.
  Json* slot(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_object()) {
      // An existing member is reused, so the later of two equal keys wins: {"a":1,"a":2} leaves a
      // as 2. The earlier value is complete by then, so nothing on the stack points into it.
      Json& member = top[key_];
      member = std::move(v);
      return &member;
    }
    top.push_back(std::move(v));
    return &top.back();
  }

  Json root_;
  // Open containers, innermost last. Empty means that the next value is the root.
  std::vector<Json*> stack_;
  std::string key_;
  std::string error_;
};

// nlohmann's messages begin "[json.exception.parse_error.101] parse error at
// line 1, column 5: "; the page wants the reason alone.
std::string parser_reason(const std::string& what) {
  // The first ": " is the one that ends the position, so any later colons in the reason survive. A
  // message without one is kept whole.
  auto colon = what.find(": ");
  std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
  return reason.empty() ? "invalid JSON" : reason;
}

// Rust-style debug quoting of a text, as the argument messages show it.
std::string debug_quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

Result<Json> read_json_text(std::string_view text) {
  // The parser would skip a byte-order mark; JSON text has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("expected value, found a byte-order mark");
  DocumentBuilder builder;
  bool ok = false;
  try {
    // The final true makes the parser refuse anything but whitespace after the value, so "1 2"
    // fails.
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& ex) {
    return fail(parser_reason(ex.what()));
  }
  if (!ok) return fail(parser_reason(builder.error()));
  return builder.take();
}

// The is_binary() test has to come first, because get_binary() throws on any other type.
bool is_big_integer(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kBigIntegerSubtype;
}

// Call only where is_big_integer holds; a value that is not binary makes get_binary() throw.
std::string big_integer_text(const Json& value) {
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

// Recurses once per nesting level, so the stack it needs grows with the depth of the value.
Json plain_json(const Json& value) {
  if (is_big_integer(value)) return Json(std::strtod(big_integer_text(value).c_str(), nullptr));
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [k, v] : value.items()) out[k] = plain_json(v);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(plain_json(v));
    return out;
  }
  return value;
}

std::string float_text(double value) {
  // Handled before the formatting, which would otherwise add ".0" to the words for these values.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[1100];
  // Without a precision, to_chars writes the fewest digits that read back as the same double. The
  // longest results run to a few hundred characters, well within the buffer. 0.1 gives "0.1", and
  // 1 gives "1", which then becomes "1.0".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, ec == std::errc() ? end : buf);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe_json_value(const Json& value) {
  // Must precede the switch: the marker's type is binary, which would end in the default branch as
  // "byte array".
  if (is_big_integer(value)) return "integer `" + big_integer_text(value) + "`";
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // The parser reports 5 as unsigned and -5 as signed; both read as "integer" in the message.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "byte array";
  }
}

}  // namespace qm
