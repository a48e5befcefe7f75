#pragma once

// The import's reads of the files it updates (their writes are
// staged_writes.h), and the lock files that serialise imports touching the
// same files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/result.h"

namespace qm::import_tool {

// The whole file, or nothing when it does not exist; other read failures
// are errors: "<path>: not a regular file", "<path>: the file is larger than
// 64 MiB" (limits::kMaxImportInputBytes) or the system's text.
Result<std::optional<std::string>> read_optional_file(const std::filesystem::path& path);

// Exclusive locks (flock) on a set of lock files, each created when missing,
// held until destroyed and released by the kernel when the process ends; a
// lock file that is a symbolic link fails (the system's text for ELOOP).
// Two names of one file are locked once, and the files are locked in one
// fixed order (by device and inode) whatever the order given, so two holders
// of overlapping sets never each wait for what the other holds. Blocks until
// every lock is had; fails with "<lock file>: <system's text>".
class FileLocks {
 public:
  static Result<FileLocks> acquire(const std::vector<std::filesystem::path>& lock_files);
  FileLocks(FileLocks&& other) noexcept : fds_(std::move(other.fds_)) { other.fds_.clear(); }
  FileLocks& operator=(FileLocks&&) = delete;
  ~FileLocks();

 private:
  explicit FileLocks(std::vector<int> fds) : fds_(std::move(fds)) {}
  std::vector<int> fds_;
};

}  // namespace qm::import_tool
