#pragma once

#include <optional>
#include <string>

#include "app/common/json.h"

namespace qm {

// The detected KiCad installation.
struct KicadInstall {
  std::string path;
  std::string version;
  std::string config_dir;
  std::string lib_dir;
};

Json to_json(const KicadInstall& install);

// Finds the installed KiCad and its newest version folder; nothing when
// there is none. Logs nothing, writes nothing.
std::optional<KicadInstall> find_kicad_install();

}  // namespace qm
