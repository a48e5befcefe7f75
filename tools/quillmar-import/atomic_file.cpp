/*
 * Reads a file while keeping "missing" apart from "failed", and takes a set of locks in three
 * passes: open every file, sort the descriptors by identity, then lock them in that order. The
 * local list owns each descriptor until it enters the FileLocks object, whose destructor closes it
 * from then on, so an error path closes only what has not been handed over.
 */
#include "tools/quillmar-import/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/common/limits.h"
#include "app/platform/file_io.h"
#include "app/platform/os_error.h"

namespace fs = std::filesystem;

namespace qm::import_tool {
namespace {

using platform::os_error_text;

// The default argument reads errno at the call, so call this before any close() that could
// overwrite it.
Error os_failure(const fs::path& path, int error = errno) { return fail(path.string() + ": " + os_error_text(error)); }

}  // namespace

Result<std::optional<std::string>> read_optional_file(const fs::path& path) {
  std::string content;
  switch (const int error = platform::read_file(path, content, limits::kMaxImportInputBytes)) {
    case 0: return std::optional<std::string>(std::move(content));
    case ENOENT: return std::optional<std::string>{};
    default: return fail(path.string() + ": " + platform::read_failure_text(error, limits::kMaxImportInputBytes));
  }
}

Result<FileLocks> FileLocks::acquire(const std::vector<fs::path>& lock_files) {
  struct Opened {
    int fd;
    dev_t dev;
    ino_t ino;
    const fs::path* file;
  };
  std::vector<Opened> opened;
  auto close_from = [&opened](std::size_t first) {
    for (std::size_t i = first; i < opened.size(); ++i) ::close(opened[i].fd);
  };
  for (const auto& file : lock_files) {
    // A lock file is no file to reach through a planted link.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    // A descriptor whose fstat failed is not in the list yet, so it is closed separately from the
    // earlier ones.
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      auto failure = os_failure(file);
      if (fd >= 0) ::close(fd);
      close_from(0);
      return failure;
    }
    opened.push_back({fd, st.st_dev, st.st_ino, &file});
  }
  const auto identity = [](const Opened& o) { return std::pair(o.dev, o.ino); };
  std::sort(opened.begin(), opened.end(), [&](const Opened& a, const Opened& b) { return identity(a) < identity(b); });
  FileLocks locks({});
  // Sorting has put equal identities side by side, so comparing with the previous entry finds
  // every duplicate. For A, A, B the first A is locked, the second closed and B locked; if B
  // fails, close_from(2) closes B and the destructor closes A.
  for (std::size_t i = 0; i < opened.size(); ++i) {
    // A second descriptor of a file already locked here would wait for its
    // own lock for ever.
    if (i > 0 && identity(opened[i]) == identity(opened[i - 1])) {
      ::close(opened[i].fd);
      continue;
    }
    while (::flock(opened[i].fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      auto failure = os_failure(*opened[i].file);
      close_from(i);
      return failure;  // `locks` releases the ones already had
    }
    locks.fds_.push_back(opened[i].fd);
  }
  return locks;
}

FileLocks::~FileLocks() {
  for (int fd : fds_) ::close(fd);  // closing releases the lock
}

}  // namespace qm::import_tool
