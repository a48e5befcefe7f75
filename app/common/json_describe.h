#pragma once

// The one way the JSON readers name a value they cannot take, for their
// error texts ("invalid type: {found}, expected {wanted}").

#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/result.h"

namespace qm {

// What a value is, with the value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"" (quoted as quote_text does),
// "sequence", "map". A big-integer marker (json_text.h) is an integer with
// its text.
std::string describe_json_value(const Json& value);

// What kind a value is, with an article: "null", "a boolean", "an integer",
// "a floating point number", "a string", "a sequence", "a map".
std::string_view json_kind_name(const Json& value);

// "invalid type: {describe_json_value(found)}, expected {wanted}".
Error invalid_type(const Json& found, std::string_view wanted);

// A floating-point value in shortest round-trip form without exponent, with
// ".0" added when it is whole: 1.5 -> "1.5", 1e3 -> "1000.0".
std::string float_text(double value);

}  // namespace qm
