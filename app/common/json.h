#pragma once

#include <nlohmann/json.hpp>

namespace qm {

// Objects keep their insertion order: records cross to the page with their
// keys in declaration order.
using Json = nlohmann::ordered_json;

}  // namespace qm
