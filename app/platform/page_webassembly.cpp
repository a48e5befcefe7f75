/*
 * Looks at all the variables before setting the first, so one existing value, even an empty one,
 * leaves the others untouched.
 */
#include "app/platform/page_webassembly.h"

#include <stdlib.h>

#include <algorithm>

namespace qm::platform {

bool compile_webassembly_up_front() {
  const auto& names = kWebAssemblyTierVariables;
  if (std::any_of(names.begin(), names.end(), [](const char* name) { return ::getenv(name) != nullptr; })) return false;
  return std::all_of(names.begin(), names.end(), [](const char* name) { return ::setenv(name, "0", 0) == 0; });
}

}  // namespace qm::platform
