#pragma once

// Safe file updates for the import: every write goes to a temporary file in
// the target's folder, is flushed to disk and renamed over the target, so a
// kill at any moment leaves either the old or the new file. A lock file
// serialises imports that touch the same folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm::import_tool {

// The whole file, or nothing when it does not exist; other read failures are
// errors.
Result<std::optional<std::string>> read_optional_file(const std::filesystem::path& path);

// Replaces `path` with `content` atomically.
Status write_atomically(const std::filesystem::path& path, std::string_view content);

// Holds an exclusive lock on a lock file until destroyed.
class FolderLock {
 public:
  static Result<FolderLock> acquire(const std::filesystem::path& lock_file);
  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace qm::import_tool
