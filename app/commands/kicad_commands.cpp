// The KiCad commands: detection, the project listing and the part import.
#include "app/commands/kicad_commands.h"

#include "app/common/utf8.h"
#include "app/kicad/import_part.h"
#include "app/kicad/kicad_install.h"
#include "app/kicad/kicad_projects.h"

namespace qm {

Result<Json> detect_kicad() {
  auto install = find_kicad_install();
  // No KiCad found is a successful answer of null, so a caller can tell it from the error below.
  if (!install) return Json(nullptr);
  // JSON text must be UTF-8 but a file path need not be, so both directories are checked before
  // to_json; one bad path fails the whole call.
  if (!utf8::is_valid(install->config_dir) || !utf8::is_valid(install->lib_dir)) {
    return fail("path contains invalid UTF-8 characters");
  }
  return to_json(*install);
}

Result<Json> list_kicad_projects(const std::string& dir) {
  // Starts as an array so that a folder with no projects answers [] and not null.
  Json paths = Json::array();
  for (auto& path : list_kicad_projects_in(dir)) paths.push_back(std::move(path));
  return paths;
}

Result<Json> import_part(const std::string& api_base, const ImportPartArgs& args) {
  // The environment is built anew for each call, from that call's api_base; a failed import passes
  // its error on unchanged.
  auto result = run_import(args, ImportEnvironment::system(api_base));
  if (!result) return result.error();
  return to_json(*result);
}

}  // namespace qm
