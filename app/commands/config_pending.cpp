// Bodies not built yet: each answers that it is not available.
#include "app/commands/config_commands.h"
#include "app/commands/unavailable.h"

namespace qm {

Result<Json> get_app_config(AppState&) { return unavailable("get_app_config"); }

Result<Json> save_app_config(AppState&, AppConfig) { return unavailable("save_app_config"); }

Result<Json> add_recent_project(AppState&, const std::string&) { return unavailable("add_recent_project"); }

}  // namespace qm
