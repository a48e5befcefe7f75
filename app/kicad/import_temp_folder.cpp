// The import's temporary folder and its leftovers; see import_temp_folder.h.
#include "app/kicad/import_temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/os_error.h"

namespace fs = std::filesystem;

namespace qm {
namespace {

constexpr std::string_view kPrefix = ".tmp";
constexpr std::size_t kRandomChars = 6;  // as mkdtemp's XXXXXX

bool is_part_file(std::string_view name) {
  return name == kImportSymbolFile || name == kImportFootprintFile || name == kImportModelFile;
}

bool has_folder_name(std::string_view name) {
  if (name.size() != kPrefix.size() + kRandomChars || name.substr(0, kPrefix.size()) != kPrefix) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The names in the folder open at `fd`, or nothing when it cannot be read.
std::optional<std::vector<std::string>> entries_of(int fd) {
  const int copy = ::dup(fd);
  if (copy < 0) return std::nullopt;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes the part files in the folder open at `fd`, then the folder
// `name` in the folder open at `root_fd` (which fails, harmlessly, when
// something else is left in it).
void remove_part_files(int fd, int root_fd, const std::string& name) {
  for (const char* file : {kImportSymbolFile, kImportFootprintFile, kImportModelFile}) ::unlinkat(fd, file, 0);
  ::unlinkat(root_fd, name.c_str(), AT_REMOVEDIR);
}

// Removes the folder `name` in `root_fd` when it is a leftover of ours.
void remove_if_leftover(int root_fd, const std::string& name) {
  // Opened without following a link, so the checks below hold for the
  // folder itself and the removals happen inside it.
  const int fd = ::openat(root_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  const bool ours = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (ours) {
    // Checked under the lock: a running import writes its files only while
    // holding it.
    const auto names = entries_of(fd);
    const bool only_part_files =
        names && std::find(names->begin(), names->end(), kImportSymbolFile) != names->end() &&
        std::all_of(names->begin(), names->end(), [](const std::string& n) { return is_part_file(n); });
    if (only_part_files) remove_part_files(fd, root_fd, name);
  }
  ::close(fd);  // releases the lock
}

}  // namespace

Result<ImportTempFolder> ImportTempFolder::create(const fs::path& root) {
  std::string pattern = (root / (std::string(kPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail("failed to create temp dir: " + platform::os_error_text(errno));
  // Locked before any file is written in it, so a clearing import never
  // takes it for a leftover.
  const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::rmdir(pattern.c_str());
    return fail("failed to create temp dir: " + platform::os_error_text(error));
  }
  return ImportTempFolder(fs::path(pattern), fd);
}

ImportTempFolder::ImportTempFolder(ImportTempFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

ImportTempFolder::~ImportTempFolder() {
  if (fd_ < 0) return;
  // Everything in it goes: the folder is ours alone.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  ::close(fd_);
}

void remove_import_leftovers(const fs::path& root) {
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return;
  if (const auto names = entries_of(root_fd)) {
    for (const auto& name : *names) {
      if (has_folder_name(name)) remove_if_leftover(root_fd, name);
    }
  }
  ::close(root_fd);
}

}  // namespace qm
