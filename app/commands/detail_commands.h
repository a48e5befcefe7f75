#pragma once

// The part detail commands: a part's prices, offers and CAD data from the
// parts API (through the detail cache), and its 3D model as STEP text. Both
// run as tasks; the requests themselves live in app/download.

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/json.h"
#include "app/common/part_source.h"
#include "app/common/result.h"
#include "app/state/app_state.h"

namespace qm {

// Tasks, asking the parts API server at `api_base` (Endpoints::api_base).
Result<Json> get_part_detail(AppState& state, const std::string& api_base, std::int64_t lcsc,
                             const SentPartSource& source, const std::optional<std::string>& source_pn);
Result<Json> get_part_step(const std::string& api_base, std::int64_t lcsc, const SentPartSource& source);

}  // namespace qm
