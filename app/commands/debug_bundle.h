#pragma once

// The debug bundle's text, built from its inputs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/kicad/kicad_install.h"
#include "app/state/app_state.h"

namespace qm {

// The support report: header, version, platform, `log_dir()` (asked for at
// each use), the KiCad line, three configuration lines (read under the
// config lock), then the tails of panic.log (32,768 bytes, only when not
// empty), quillmar-parts.log (64,000, always) and the greatest rotated log
// (16,384, only when not empty). LF line endings; never fails.
std::string debug_bundle_text(AppState& state, const std::function<std::filesystem::path()>& log_dir,
                              const std::optional<KicadInstall>& kicad);

}  // namespace qm
