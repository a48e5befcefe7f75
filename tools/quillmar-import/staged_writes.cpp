// All-or-nothing file writes of one import; see staged_writes.h.
#include "tools/quillmar-import/staged_writes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "app/platform/os_error.h"

namespace fs = std::filesystem;

namespace qm::import_tool {
namespace {

using platform::os_error_text;

// What a rename replaced, to put back should a later one fail.
struct Committed {
  fs::path target;
  bool existed = false;
  std::optional<fs::path> old_content;  // a hard link to the file replaced
};

// A hard link to what `target` holds now, under a temporary name beside it;
// none when there is nothing there or the file system has no hard links.
std::optional<fs::path> keep_old_content(const fs::path& target) {
  auto name = platform::create_temporary_file(target.parent_path().empty() ? "." : target.parent_path());
  if (!name) return std::nullopt;
  ::close(name->fd);
  // The name is ours alone while the import's locks are held.
  ::unlink(name->path.c_str());
  if (::link(target.c_str(), name->path.c_str()) != 0) return std::nullopt;
  return name->path;
}

void undo(const Committed& c) {
  if (c.old_content) {
    ::rename(c.old_content->c_str(), c.target.c_str());
  } else if (!c.existed) {
    ::unlink(c.target.c_str());
  }
  // A file replaced without a hard link to it keeps its new content: the
  // old one is gone with the rename.
}

}  // namespace

StagedWrites::StagedWrites(WriteContent write) : write_(std::move(write)) {
  if (!write_) write_ = [](const fs::path&, int fd, std::string_view data) { return platform::write_fully(fd, data); };
}

StagedWrites::~StagedWrites() {
  for (const auto& s : staged_) platform::discard_staged(s);
}

Status StagedWrites::stage(const fs::path& target, bool follow_link,
                           const std::function<Status(int fd)>& write_content) {
  auto staged = platform::stage_file(target, write_content, follow_link);
  if (!staged) return fail(target.string() + ": " + staged.error().message);
  staged_.push_back(std::move(*staged));
  return ok_status();
}

Status StagedWrites::add(const fs::path& target, std::string_view content, bool follow_link) {
  return stage(target, follow_link, [&](int fd) -> Status {
    if (!write_(target, fd, content)) return fail(os_error_text(errno));
    return ok_status();
  });
}

Status StagedWrites::add_copy(const fs::path& target, const fs::path& source, std::uint64_t max_bytes) {
  return stage(target, false, [&](int fd) {
    return platform::copy_file_pieces(source, max_bytes,
                                      [&](std::string_view piece) { return write_(target, fd, piece); });
  });
}

Status StagedWrites::commit() {
  std::vector<Committed> done;
  Status result = ok_status();
  std::size_t next = 0;
  for (; next < staged_.size(); ++next) {
    const platform::StagedFile& s = staged_[next];
    struct stat info {};
    Committed c{s.target, ::lstat(s.target.c_str(), &info) == 0, std::nullopt};
    if (c.existed && S_ISREG(info.st_mode)) c.old_content = keep_old_content(s.target);
    if (auto renamed = platform::commit_staged(s); !renamed) {
      if (c.old_content) ::unlink(c.old_content->c_str());
      result = fail(s.target.string() + ": " + renamed.error().message);
      break;
    }
    done.push_back(std::move(c));
  }
  if (!result) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) undo(*it);
  } else {
    for (const auto& c : done) {
      if (c.old_content) ::unlink(c.old_content->c_str());
    }
  }
  // What was renamed is no longer a temporary file; the rest goes.
  staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(done.size()));
  return result;
}

}  // namespace qm::import_tool
