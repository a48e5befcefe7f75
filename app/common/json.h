#pragma once

// The JSON value type every module uses for records that cross to the page.

#include <nlohmann/json.hpp>

namespace qm {

// Objects keep their insertion order: records cross to the page with their
// keys in declaration order.
using Json = nlohmann::ordered_json;

}  // namespace qm
