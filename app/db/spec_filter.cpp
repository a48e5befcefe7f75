// Reading the page's "specFilters" argument into SpecFilter records, as a
// table on the JSON field readers: "missing field `key`", "invalid type:
// <found>, expected <wanted>".
#include "app/db/spec_filter.h"

#include <array>

#include "app/common/json_fields.h"

namespace qm {

std::span<const JsonField<SpecFilter>> JsonRecord<SpecFilter>::fields() {
  static constexpr std::array kFields = {
      json_field<&SpecFilter::key>("key", /*required=*/true),
      json_field<&SpecFilter::values>("values"),
      json_field<&SpecFilter::min>("min"),
      json_field<&SpecFilter::max>("max"),
  };
  return kFields;
}

Result<std::vector<SpecFilter>> decode_spec_filters(const Json& value) {
  if (value.is_null()) return std::vector<SpecFilter>();
  return JsonCodec<std::vector<SpecFilter>>::read(value, nullptr);
}

}  // namespace qm
