#pragma once

// Safe file updates for the import: every write goes to a temporary file in
// the target's folder, is flushed to disk and renamed over the target, so a
// kill at any moment leaves either the old or the new file. Lock files
// serialise imports that touch the same files.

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

// Replaces `path` with `content` atomically.
Status write_atomically(const std::filesystem::path& path, std::string_view content);

// Replaces `path` atomically with a copy of the regular file `source` (at
// most `max_bytes`), never held whole. Fails with "<path>: <reason>".
Status copy_atomically(const std::filesystem::path& source, const std::filesystem::path& path,
                       std::uint64_t max_bytes);

// Exclusive locks (flock) on a set of lock files, each created when missing,
// held until destroyed and released by the kernel when the process ends.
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
