// Naming JSON values in error texts (see json_describe.h).
#include "app/common/json_describe.h"

#include <charconv>
#include <cmath>

#include "app/common/json_text.h"
#include "app/common/text_escape.h"

namespace qm {

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed notation can be long: the smallest double, 5e-324, takes 326 characters, and the largest
  // has 309 digits before the point.
  char buf[1100];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, ec == std::errc() ? end : buf);
  // to_chars writes a whole value without a point, so 1000 arrives as "1000" and leaves as
  // "1000.0", which keeps it distinct from an integer.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe_json_value(const Json& value) {
  // Must precede the switch: the marker is stored as a binary value, which would otherwise fall to
  // the default and be called a byte array.
  if (is_big_integer(value)) return "integer `" + big_integer_text(value) + "`";
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Kept apart from the signed case, because values above the int64 range, such as
    // 18446744073709551615, would turn negative if read as signed.
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quote_text(value.get_ref<const std::string&>());
    // Containers are named without their contents, so the text does not grow with what is nested
    // inside.
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "byte array";
  }
}

// Each result views a string literal, so it stays valid after the value is gone. The big-integer
// check comes first here too.
std::string_view json_kind_name(const Json& value) {
  if (is_big_integer(value)) return "an integer";
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a floating point number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "an unexpected value";
  }
}

// The codecs return this Error directly as their failed Result. For the value 5 where "a string"
// is wanted it reads "invalid type: integer `5`, expected a string".
Error invalid_type(const Json& found, std::string_view wanted) {
  return fail("invalid type: " + describe_json_value(found) + ", expected " + std::string(wanted));
}

}  // namespace qm
