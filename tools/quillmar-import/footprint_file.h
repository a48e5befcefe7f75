#pragma once

// Preparing the footprint file that goes into the .pretty folder.

#include <optional>
#include <string>

#include "app/common/result.h"

namespace qm::import_tool {

// `incoming` is a whole footprint file. Its name becomes `name` (the file's
// name in the library); with `model_ref`, a (model …) list pointing at the
// 3D model is added at the end. Every other byte stays as it was.
Result<std::string> prepare_footprint(const std::string& incoming, const std::string& name,
                                      const std::optional<std::string>& model_ref);

}  // namespace qm::import_tool
