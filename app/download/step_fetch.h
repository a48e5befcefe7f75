#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/result.h"

namespace qm {

// GET <api base>/step/<lcsc>: the part's STEP model as text, nothing when the
// server has none (404), or the failure message.
Result<std::optional<std::string>> fetch_step(std::int64_t lcsc);

}  // namespace qm
