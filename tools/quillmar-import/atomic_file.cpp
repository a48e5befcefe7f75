#include "tools/quillmar-import/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "app/platform/os_error.h"
#include "app/platform/file_io.h"

namespace fs = std::filesystem;

namespace qm::import_tool {
namespace {

using platform::os_error_text;

Error os_failure(const fs::path& path) { return fail(path.string() + ": " + os_error_text(errno)); }

std::string random_suffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}());
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < 8; ++i) out += digits[rng() % 36];
  return out;
}

}  // namespace

Result<std::optional<std::string>> read_optional_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return os_failure(path);
  }
  std::string content;
  if (!platform::read_fully(fd, content)) {
    auto failure = os_failure(path);
    ::close(fd);
    return failure;
  }
  ::close(fd);
  return std::optional<std::string>(std::move(content));
}

Status write_atomically(const fs::path& path, std::string_view content) {
  fs::path temp = path;
  temp += ".tmp-" + random_suffix();
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return os_failure(temp);
  Status written = ok_status();
  if (!platform::write_fully(fd, content)) written = fail(os_error_text(errno));
  if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
  if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return fail(temp.string() + ": " + written.error());
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    auto failure = os_failure(path);
    ::unlink(temp.c_str());
    return failure;
  }
  // Make the rename itself durable.
  if (int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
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
