// Placeholder until KiCad detection lands.
#include "app/kicad/kicad_install.h"

namespace qm {

Json to_json(const KicadInstall& install) {
  return Json{{"path", install.path}, {"version", install.version}, {"config_dir", install.config_dir},
              {"lib_dir", install.lib_dir}};
}

std::optional<KicadInstall> find_kicad_install() { return std::nullopt; }

}  // namespace qm
