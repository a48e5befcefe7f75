#pragma once

// A spec filter (a part attribute restricted to values or a numeric range)
// as it arrives from the page, and its strict reading.

#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/result.h"

namespace qm {

// One spec filter as the page sends it with searches and counts.
struct SpecFilter {
  std::string key;
  std::vector<std::string> values;
  std::optional<double> min;
  std::optional<double> max;
};

// The record's field table: its strict reading ("missing field `key`",
// "invalid type: <found>, expected <wanted>") and the page's type for it.
template <>
struct JsonRecord<SpecFilter> {
  static constexpr std::string_view name = "struct SpecFilter";
  static std::span<const JsonField<SpecFilter>> fields();
};

// Reads the "specFilters" argument (an array of records). The error is the
// reason only; the dispatcher wraps it in its invalid-arguments text.
Result<std::vector<SpecFilter>> decode_spec_filters(const Json& value);

}  // namespace qm
