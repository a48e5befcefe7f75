// Whole-buffer reads and writes through read(2) and write(2).
#include "app/platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

#include "app/common/text.h"
#include "app/platform/os_error.h"

namespace qm::platform {

namespace {

constexpr std::string_view kNotRegularFileText = "not a regular file";

}  // namespace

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

namespace {

// The one read loop: pieces from `fd`'s position on to `take` until the end,
// a failing read (false, errno set) or `take` declining more (true).
bool read_pieces(int fd, const std::function<bool(std::string_view)>& take) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) return true;
  }
}

}  // namespace

bool read_fully(int fd, std::string& out) {
  return read_pieces(fd, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

int read_file_pieces(const std::filesystem::path& path, const std::function<bool(std::string_view)>& take) {
  const OpenedFile opened = open_regular_file(path, O_RDONLY);
  if (opened.fd < 0) return opened.error;
  const int error = read_pieces(opened.fd, take) ? 0 : errno;
  ::close(opened.fd);
  return error;
}

OpenedFile open_regular_file(const std::filesystem::path& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return {-1, errno};
  struct stat info {};
  int error = ::fstat(fd, &info) != 0 ? errno : 0;
  if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISREG(info.st_mode)) error = kNotRegularFile;
  // The flag only mattered for the open, unless the caller asked for it.
  if (error == 0 && (flags & O_NONBLOCK) == 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    return {-1, error};
  }
  return {fd, 0};
}

namespace {

// Reads the file `path` names as read_file does, handing its pieces to
// `take` (false stops the read, which is then no failure): 0, an errno,
// kNotRegularFile, or EFBIG before a piece past `max_bytes` is handed on.
int read_capped(const std::filesystem::path& path, std::uint64_t max_bytes,
                const std::function<bool(std::string_view)>& take) {
  const OpenedFile opened = open_regular_file(path, O_RDONLY);
  if (opened.fd < 0) return opened.error;
  std::uint64_t total = 0;
  bool too_large = false;
  int error = read_pieces(opened.fd, [&](std::string_view piece) {
    total += piece.size();
    too_large = total > max_bytes;
    return !too_large && take(piece);
  }) ? 0 : errno;
  ::close(opened.fd);
  if (error == 0 && too_large) error = EFBIG;
  return error;
}

}  // namespace

int read_file(const std::filesystem::path& path, std::string& out, std::size_t max_bytes) {
  out.clear();
  // Room for the whole file at once: growing by doubling would hold up to
  // three times its size for a moment.
  std::error_code ec;
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size <= max_bytes) out.reserve(size);
  return read_capped(path, max_bytes, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

std::string read_failure_text(int error, std::uint64_t max_bytes) {
  if (error == kNotRegularFile) return std::string(kNotRegularFileText);
  if (error == EFBIG) return "the file is larger than " + byte_size_text(max_bytes);
  return os_error_text(error);
}

int write_file(const std::filesystem::path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = write_fully(fd, data) ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".qm-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

Result<TemporaryFile> create_temporary_file(const std::filesystem::path& folder) {
  std::string pattern = (folder / (std::string(kTemporaryPrefix) + "XXXXXX" + std::string(kTemporarySuffix))).string();
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  return TemporaryFile{fd, std::filesystem::path(pattern)};
}

bool is_temporary_name(std::string_view name) {
  for (std::string_view companion : {"-wal", "-shm"}) {
    if (ends_with(name, companion)) {
      name.remove_suffix(companion.size());
      break;
    }
  }
  return name.size() == kTemporaryPrefix.size() + 6 + kTemporarySuffix.size() && name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix &&
         ends_with(name, kTemporarySuffix);
}

void remove_temporary_files(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_temporary_name(it->path().filename().string())) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

std::filesystem::path resolve_final_link(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
    const std::filesystem::path next = std::filesystem::read_symlink(current, ec);
    if (ec) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;  // a loop: the rename then fails with the system's text
}

namespace {

// What no file replacement may rename over: only a regular file (or a
// missing one) is content of ours; a folder fails at the rename itself.
bool is_special_file(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

}  // namespace

Result<StagedFile> stage_file(const std::filesystem::path& target, const std::function<Status(int fd)>& write_content,
                              bool follow_link) {
  // A link (a dotfile manager's, say) keeps pointing at the file it names,
  // which gets the new content; unfollowed, the link itself is replaced.
  const std::filesystem::path file = follow_link ? resolve_final_link(target) : target;
  struct stat old_info {};
  const bool exists = ::lstat(file.c_str(), &old_info) == 0;
  if (exists && is_special_file(old_info.st_mode)) return fail(std::string(kNotRegularFileText));
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  auto temporary = create_temporary_file(folder);
  if (!temporary) return temporary.error();
  const int fd = temporary->fd;
  const mode_t mode = exists && S_ISREG(old_info.st_mode) ? (old_info.st_mode & 07777) : 0644;
  Status written = ::fchmod(fd, mode) == 0 ? write_content(fd) : fail(os_error_text(errno));
  if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
  if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
  if (!written) {
    ::unlink(temporary->path.c_str());
    return written.error();
  }
  return StagedFile{file, temporary->path};
}

Status commit_staged(const StagedFile& staged) {
  if (::rename(staged.temporary.c_str(), staged.target.c_str()) != 0) return fail(os_error_text(errno));
  // Make the rename itself durable; a failure here loses nothing.
  const std::filesystem::path folder = staged.target.parent_path().empty() ? "." : staged.target.parent_path();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

void discard_staged(const StagedFile& staged) { ::unlink(staged.temporary.c_str()); }

Status copy_file_pieces(const std::filesystem::path& source, std::uint64_t max_bytes,
                        const std::function<bool(std::string_view)>& write_piece) {
  int write_error = 0;
  const int read_error = read_capped(source, max_bytes, [&](std::string_view piece) {
    if (write_piece(piece)) return true;
    write_error = errno;
    return false;
  });
  if (write_error != 0) return fail(os_error_text(write_error));
  if (read_error != 0) return fail(read_failure_text(read_error, max_bytes));
  return ok_status();
}

namespace {

// The one replacement: both steps at once.
Status replace_with(const std::filesystem::path& link, const std::function<Status(int fd)>& write_content) {
  auto staged = stage_file(link, write_content);
  if (!staged) return staged.error();
  Status committed = commit_staged(*staged);
  if (!committed) discard_staged(*staged);
  return committed;
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& link, std::string_view data) {
  return replace_with(link, [data](int fd) -> Status {
    if (!write_fully(fd, data)) return fail(os_error_text(errno));
    return ok_status();
  });
}

Status copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target,
                            std::uint64_t max_bytes) {
  return replace_with(target, [&](int fd) -> Status {
    return copy_file_pieces(source, max_bytes, [fd](std::string_view piece) { return write_fully(fd, piece); });
  });
}

}  // namespace qm::platform
