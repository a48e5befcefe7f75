// Whole-buffer reads and writes through read(2) and write(2).
#include "app/platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "app/platform/os_error.h"

namespace qm::platform {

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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = read_pieces(fd, take) ? 0 : errno;
  ::close(fd);
  return error;
}

int read_file(const std::filesystem::path& path, std::string& out, std::size_t max_bytes) {
  out.clear();
  bool too_large = false;
  const int error = read_file_pieces(path, [&](std::string_view piece) {
    out.append(piece);
    too_large = out.size() > max_bytes;
    return !too_large;
  });
  if (error != 0) return error;
  return too_large ? EFBIG : 0;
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

Status replace_file_atomically(const std::filesystem::path& link, std::string_view data) {
  // A link (a dotfile manager's, say) keeps pointing at the file it names,
  // which gets the new content.
  const std::filesystem::path target = resolve_final_link(link);
  auto temporary = create_temporary_file(target.parent_path().empty() ? "." : target.parent_path());
  if (!temporary) return temporary.error();
  const int fd = temporary->fd;
  const std::string pattern = temporary->path.string();
  struct stat old_info {};
  const mode_t mode = ::stat(target.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : 0644;
  int error = 0;
  if (::fchmod(fd, mode) != 0 || !write_fully(fd, data) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(pattern.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(pattern.c_str());
    return fail(os_error_text(error));
  }
  // Make the rename itself durable; a failure here loses nothing.
  const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

}  // namespace qm::platform
