#pragma once

// Part numbers as people type them: an LCSC number with or without its "C".
// One core, the "C" prefix taken off and the digits checked, serves three
// readers that differ on purpose:
//   - the search's part-number attempt (part_number_of): one optional
//     "C"/"c", then digits only, no sign, the value fitting 64 bits;
//   - a full-text term (typed_part_digits): the same form, but the digits
//     stay text of any length, as the index holds the bare number as a word;
//   - the import's model download (numeric_lcsc, in the import request):
//     lenient, with every leading "C"/"c" dropped and a sign allowed
//     (without_leading_c with LeadingC::every, then parse_int64).

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// How many leading "C"/"c" without_leading_c takes off.
enum class LeadingC { first, every };

// `text` without its leading "C" or "c": only the first, or every one.
std::string_view without_leading_c(std::string_view text, LeadingC which);

// The digits of a typed part number: `text` without one leading "C"/"c",
// when what is left is one or more ASCII digits (however many); nothing
// otherwise. `text` is taken as it is (trimming is the caller's).
std::optional<std::string_view> typed_part_digits(std::string_view text);

// typed_part_digits read as a number (leading zeros allowed); nothing when
// there are none or they do not fit a signed 64-bit integer.
std::optional<std::int64_t> part_number_of(std::string_view text);

}  // namespace qm
