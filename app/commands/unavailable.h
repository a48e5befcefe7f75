#pragma once

#include <string>

#include "app/common/json.h"
#include "app/common/result.h"

namespace qm {

// The answer of a command whose body this build does not have yet.
inline Result<Json> unavailable(const std::string& command) {
  return fail(command + " is not available in this build");
}

}  // namespace qm
