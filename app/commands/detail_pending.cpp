// Bodies not built yet: each answers that it is not available.
#include "app/commands/detail_commands.h"
#include "app/commands/unavailable.h"

namespace qm {

Result<Json> get_part_detail(AppState&, std::int64_t, const std::optional<std::string>&, const std::optional<std::string>&) { return unavailable("get_part_detail"); }

Result<Json> get_part_step(std::int64_t, const std::optional<std::string>&) { return unavailable("get_part_step"); }

}  // namespace qm
