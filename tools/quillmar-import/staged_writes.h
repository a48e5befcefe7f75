#pragma once

// The files of one import change together or not at all. Every new content
// is first written in full beside the file it replaces (a disk that fills
// up fails here, before anything changed); only once all are written are
// they renamed into place, in the order they were added. When a rename
// fails, the renames already done are undone (the files they replaced come
// back from hard links made just before, the files they added go) and the
// import fails with the rename's reason. What is not committed is removed
// when the writes are dropped; a killed import's temporary files are
// cleared by the next import (import_locks.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "app/common/result.h"
#include "app/platform/file_io.h"

namespace qm::import_tool {

// Writes `data` to the open temporary file `fd` that will replace `target`;
// false with errno set on failure. platform::write_fully by default; tests
// put a full disk in its place.
using WriteContent = std::function<bool(const std::filesystem::path& target, int fd, std::string_view data)>;

class StagedWrites {
 public:
  explicit StagedWrites(WriteContent write = {});
  StagedWrites(const StagedWrites&) = delete;
  StagedWrites& operator=(const StagedWrites&) = delete;
  ~StagedWrites();

  // Stages `content` for `target`: a link at `target` is followed when
  // `follow_link` (a user's linked table), otherwise replaced itself. Fails
  // with "<target>: <reason>".
  Status add(const std::filesystem::path& target, std::string_view content, bool follow_link);

  // Stages a copy of the regular file `source` (at most `max_bytes`) for
  // `target`, a link at which is replaced itself. Fails as add does.
  Status add_copy(const std::filesystem::path& target, const std::filesystem::path& source, std::uint64_t max_bytes);

  // Renames everything staged into place, or nothing (see above).
  Status commit();

 private:
  Status stage(const std::filesystem::path& target, bool follow_link,
               const std::function<Status(int fd)>& write_content);

  WriteContent write_;
  std::vector<platform::StagedFile> staged_;
};

}  // namespace qm::import_tool
