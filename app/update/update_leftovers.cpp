// Finding and removing what killed updates left beside the programs (see
// update_leftovers.h).
#include "app/update/update_leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/update/update_package.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

// mkostemp's six characters: ASCII letters and digits.
bool is_temp_suffix(std::string_view text) {
  if (text.size() != 6) return false;
  for (unsigned char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

bool is_package_name(std::string_view name) {
  return name.starts_with(kPackageFilePrefix) && is_temp_suffix(name.substr(kPackageFilePrefix.size()));
}

// ".<program>.update-XXXXXX", optionally followed by ".old".
bool is_staged_name(std::string_view name) {
  if (name.ends_with(".old")) name.remove_suffix(4);
  for (std::string_view program : kProgramFiles) {
    const std::string prefix = "." + std::string(program) + ".update-";
    if (name.starts_with(prefix) && is_temp_suffix(name.substr(prefix.size()))) return true;
  }
  return false;
}

bool is_plain_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes a package file that no running update holds; false when one does.
// The lock is taken before the unlink and dropped after it, so an update
// starting meanwhile makes a file of its own.
bool remove_unheld_package(const fs::path& path, bool& removed) {
  removed = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (free) removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return free;
}

}  // namespace

bool is_update_leftover_name(std::string_view name) { return is_package_name(name) || is_staged_name(name); }

std::vector<std::string> remove_update_leftovers(const fs::path& install_dir) {
  std::vector<std::string> packages, staged, removed;
  std::error_code ec;
  for (fs::directory_iterator it(install_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_plain_file(it->path())) continue;
    if (is_package_name(name)) packages.push_back(name);
    if (is_staged_name(name)) staged.push_back(name);
  }
  bool update_running = false;
  for (const std::string& name : packages) {
    bool gone = false;
    if (!remove_unheld_package(install_dir / name, gone)) update_running = true;
    if (gone) removed.push_back(name);
  }
  // A running update's staged files carry no lock of their own: they go
  // only while no update runs anywhere.
  if (update_running) return removed;
  for (const std::string& name : staged) {
    const fs::path path = install_dir / name;
    if (is_plain_file(path) && ::unlink(path.c_str()) == 0) removed.push_back(name);
  }
  return removed;
}

void hold_package_lock(int fd) { (void)::flock(fd, LOCK_EX | LOCK_NB); }

}  // namespace qm::update
