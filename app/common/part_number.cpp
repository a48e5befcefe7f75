// The "C" prefix and digit checks shared by every reader of a typed part
// number.
#include "app/common/part_number.h"

#include "app/common/text.h"

namespace qm {

std::string_view without_leading_c(std::string_view text, LeadingC which) {
  while (!text.empty() && (text.front() == 'C' || text.front() == 'c')) {
    text.remove_prefix(1);
    if (which == LeadingC::first) break;
  }
  return text;
}

std::optional<std::string_view> typed_part_digits(std::string_view text) {
  std::string_view digits = without_leading_c(text, LeadingC::first);
  // Digits only: no sign, no blank.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return digits;
}

std::optional<std::int64_t> part_number_of(std::string_view text) {
  auto digits = typed_part_digits(text);
  if (!digits) return std::nullopt;
  return parse_int64(*digits);
}

}  // namespace qm
