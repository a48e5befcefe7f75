#pragma once

// The one way an answer becomes compact JSON text, and the pieces that let a
// hot path write its records straight into that text.
//
// The pieces append to a std::string exactly what nlohmann's
// `dump(-1, ' ', false, error_handler_t::replace)` writes for the same value:
// the same escapes (\" \\ \b \f \n \r \t, other control characters as
// \u00xx, everything else as it is), the same replacement of ill-formed
// UTF-8, the same shortest round-trip form of a double ("0.0", "1e-07") and
// null for a double that is not finite. A query that answers hundreds of
// records uses them instead of building one JSON object per record.
//
// Such a pre-written text travels inside a `Json` as a marker (a binary
// value of subtype `kEncodedJsonSubtype` whose bytes are the text); only
// `append_json_value` and `json_value_text` know to copy it out verbatim.
// JSON text never reads as a binary value, so the marker cannot come from
// input. A marker's text must be one complete JSON value.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/common/json.h"

namespace qm {

inline constexpr std::uint64_t kEncodedJsonSubtype = 0x52;

// `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

void append_json_number(std::string& out, std::int64_t value);

// Shortest form that reads back as the same double; null when not finite.
void append_json_number(std::string& out, double value);

void append_json_bool(std::string& out, bool value);

// A value holding already written JSON text.
Json encoded_json(std::string_view text);
// The same for the array of already written, comma-joined `items`.
Json encoded_json_array(std::string_view items);

// True for such a value.
bool is_encoded_json(const Json& value);

// The whole value, compactly, as dump would write it, except that an
// encoded-text marker anywhere inside is written as its text and a
// big-integer marker of the strict reader (json_text.h) as the nearest
// double.
void append_json_value(std::string& out, const Json& value);
std::string json_value_text(const Json& value);

}  // namespace qm
