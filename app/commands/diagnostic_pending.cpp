// Bodies not built yet: each answers that it is not available.
#include "app/commands/diagnostic_commands.h"
#include "app/commands/unavailable.h"

namespace qm {

Result<Json> frontend_log(const std::string&, const std::string&) { return unavailable("frontend_log"); }

Result<Json> open_log_dir() { return unavailable("open_log_dir"); }

Result<Json> get_debug_bundle(AppState&) { return unavailable("get_debug_bundle"); }

}  // namespace qm
