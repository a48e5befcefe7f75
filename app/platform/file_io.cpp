// Whole-buffer writes through write(2).
#include "app/platform/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qm::platform {

bool write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace qm::platform
