// Bodies not built yet: each answers that it is not available.
#include "app/commands/kicad_commands.h"
#include "app/commands/unavailable.h"

namespace qm {

Result<Json> detect_kicad() { return unavailable("detect_kicad"); }

Result<Json> list_kicad_projects(const std::string&) { return unavailable("list_kicad_projects"); }

Result<Json> import_part(AppState&, const ImportPartArgs&) { return unavailable("import_part"); }

}  // namespace qm
