#include "tools/quillmar-import/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "app/platform/file_io.h"
#include "app/platform/os_error.h"

namespace fs = std::filesystem;

namespace qm::import_tool {
namespace {

using platform::os_error_text;

Error os_failure(const fs::path& path, int error = errno) { return fail(path.string() + ": " + os_error_text(error)); }

}  // namespace

Result<std::optional<std::string>> read_optional_file(const fs::path& path) {
  std::string content;
  if (const int error = platform::read_file(path, content); error != 0) {
    if (error == ENOENT) return std::optional<std::string>{};
    return os_failure(path, error);
  }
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
