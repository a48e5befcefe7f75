#include "tools/quillmar-import/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "app/common/limits.h"
#include "app/platform/file_io.h"
#include "app/platform/os_error.h"

namespace fs = std::filesystem;

namespace qm::import_tool {
namespace {

using platform::os_error_text;

Error os_failure(const fs::path& path, int error = errno) { return fail(path.string() + ": " + os_error_text(error)); }

}  // namespace

Result<std::optional<std::string>> read_optional_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return os_failure(path);
  }
  // Read in pieces up to the limit, so neither a huge file nor an endless
  // one (a device, a FIFO) is taken whole.
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto failure = os_failure(path);
      ::close(fd);
      return failure;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > limits::kMaxImportInputBytes) {
      ::close(fd);
      return fail(path.string() + ": the file is larger than " + std::to_string(limits::kMaxImportInputBytes >> 20) +
                  " MiB");
    }
  }
  ::close(fd);
  return std::optional<std::string>(std::move(content));
}

Status write_atomically(const fs::path& path, std::string_view content) {
  auto replaced = platform::replace_file_atomically(path, content);
  if (!replaced) return fail(path.string() + ": " + replaced.error());
  return ok_status();
}

Result<FolderLock> FolderLock::acquire(const fs::path& lock_file) {
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return os_failure(lock_file);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    auto failure = os_failure(lock_file);
    ::close(fd);
    return failure;
  }
  return FolderLock(fd);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace qm::import_tool
