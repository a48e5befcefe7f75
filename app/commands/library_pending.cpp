// Bodies not built yet: each answers that it is not available.
#include "app/commands/library_commands.h"
#include "app/commands/unavailable.h"

namespace qm {

Result<Json> get_available_libraries(AppState&) { return unavailable("get_available_libraries"); }

Result<Json> download_library(AppState&, const std::string&, const EventSink&) { return unavailable("download_library"); }

Result<Json> delete_library(AppState&, const std::string&) { return unavailable("delete_library"); }

Result<Json> get_library_status(AppState&, const std::string&) { return unavailable("get_library_status"); }

}  // namespace qm
