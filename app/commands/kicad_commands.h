#pragma once

// The KiCad commands: find the installed KiCad, list the projects in a
// folder, and import a part through the import program. Detection and the
// import itself live in app/kicad.

#include <optional>
#include <string>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/kicad/request/import_request.h"

namespace qm {

// Arguments of import_part, in the order the dispatcher reads them.
using ImportPartArgs = ImportRequest;

// In place.
Result<Json> detect_kicad();
Result<Json> list_kicad_projects(const std::string& dir);

// Task; the part's 3D model comes from the parts API server at `api_base`
// (Endpoints::api_base).
Result<Json> import_part(const std::string& api_base, const ImportPartArgs& args);

}  // namespace qm
