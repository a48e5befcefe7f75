#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm {

// Tasks.
Result<Json> get_part_detail(AppState& state, std::int64_t lcsc, const std::optional<std::string>& source,
                             const std::optional<std::string>& source_pn);
Result<Json> get_part_step(std::int64_t lcsc, const std::optional<std::string>& source);

}  // namespace qm
