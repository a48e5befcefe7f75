#pragma once

// Strict reading of the JSON text that invocations arrive in (from the page's
// bridge and from the headless harness), keeping what the argument readers
// need and a plain JSON value loses: a whole number written without fraction
// or exponent that does not fit 64 bits stays a whole number (with its text),
// instead of silently turning into a floating-point value.
//
// Such a number is held as a JSON binary value of subtype
// `kBigIntegerSubtype` whose bytes are the number's text. JSON text can never
// produce a binary value, so the marker cannot be confused with input.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/result.h"

namespace qm {

inline constexpr std::uint64_t kBigIntegerSubtype = 0x51;

// Parses one JSON text. Fails with the parser's message (no position) when
// the text is not exactly one JSON value.
Result<Json> read_json_text(std::string_view text);

// True for the marker of a whole number beyond 64 bits.
bool is_big_integer(const Json& value);

// The number's text of such a marker.
std::string big_integer_text(const Json& value);

// A copy in which every big-integer marker is replaced by the nearest
// floating-point value, for readers that take JSON numbers as doubles.
Json plain_json(const Json& value);

// What a value is, in the words of the argument messages: "null",
// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"",
// "sequence", "map".
std::string describe_json_value(const Json& value);

// A floating-point value in shortest round-trip form without exponent, with
// ".0" added when it is whole: 1.5 -> "1.5", 1e3 -> "1000.0".
std::string float_text(double value);

}  // namespace qm
