/*
 * Sets the variable only when it has no value yet and the folder lists no render node.
 */
#include "app/platform/page_painting.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace qm::platform {
namespace {

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code error;
  // A missing or unreadable folder sets `error`, which ends the loop and counts as no render node.
  for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool paint_on_cpu_without_gpu(const std::filesystem::path& dri_dir) {
  if (::getenv(kCpuPaintingVariable) != nullptr || has_render_node(dri_dir)) return false;
  return ::setenv(kCpuPaintingVariable, "1", 0) == 0;
}

}  // namespace qm::platform
