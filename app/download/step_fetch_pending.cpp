// Placeholder until the parts API requests land.
#include "app/download/step_fetch.h"

namespace qm {

Result<std::optional<std::string>> fetch_step(std::int64_t) { return std::optional<std::string>{}; }

}  // namespace qm
