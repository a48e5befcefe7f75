// Update package unpacking and installation (see update_package.h).
#include "app/update/update_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/limits.h"
#include "app/download/catalog.h"
#include "app/platform/file_io.h"
#include "app/platform/os_error.h"
#include "app/update/release_record.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoVersion = "the update package does not name its version";
constexpr std::string_view kBadVersion = "the update package names no valid version";

Error unreadable(const std::string& reason) { return fail("the update package cannot be read: " + reason); }
Error cannot_install(int error_number) {
  return fail("cannot install the update: " + platform::os_error_text(error_number));
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// A file written beside its target, removed unless it was renamed into place.
struct StagedFile {
  fs::path target;
  std::string temp;
  la_int64_t size = 0;
};

class Staging {
 public:
  ~Staging() {
    for (const auto& file : files_) ::unlink(file.temp.c_str());
    for (const auto& backup : backups_) ::unlink(backup.c_str());
  }

  // Copies the current entry's data into a new temporary file for `target`.
  Status stage(archive* a, const fs::path& target) {
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return cannot_install(errno);
    files_.push_back({target, temp});
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    for (;;) {
      int rc = archive_read_data_block(a, &block, &size, &offset);
      if (rc == ARCHIVE_EOF) break;
      if (rc < ARCHIVE_WARN) {
        ::close(fd);
        return unreadable(archive_error_string(a) ? archive_error_string(a) : "read error");
      }
      // Sparse entries come with holes; tar files of programs have none, but
      // a gap must still read as zeros.
      if (offset > written && ::ftruncate(fd, offset) != 0) {
        int error = errno;
        ::close(fd);
        return cannot_install(error);
      }
      if (::lseek(fd, offset, SEEK_SET) < 0 ||
          !platform::write_fully(fd, std::string_view(static_cast<const char*>(block), size))) {
        int error = errno;
        ::close(fd);
        return cannot_install(error);
      }
      written = std::max(written, offset + static_cast<la_int64_t>(size));
    }
    int error = 0;
    if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return cannot_install(error);
    files_.back().size = written;
    return ok_status();
  }

  bool has(const fs::path& target) const {
    return std::any_of(files_.begin(), files_.end(), [&](const StagedFile& f) { return f.target == target; });
  }

  // The size of the last staged file.
  la_int64_t last_size() const { return files_.empty() ? 0 : files_.back().size; }

  // Renames every staged file over its target. The targets are first linked
  // to backups so that a failing rename can put back those already replaced.
  Status commit() {
    std::vector<std::optional<std::string>> backup_of(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
      std::string backup = files_[i].temp + ".old";
      if (::link(files_[i].target.c_str(), backup.c_str()) == 0) {
        backups_.push_back(backup);
        backup_of[i] = backup;
      } else if (errno != ENOENT) {
        return cannot_install(errno);
      }
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (::rename(files_[i].temp.c_str(), files_[i].target.c_str()) == 0) continue;
      const int error = errno;
      for (std::size_t j = 0; j < i; ++j) {
        if (backup_of[j]) ::rename(backup_of[j]->c_str(), files_[j].target.c_str());
      }
      return cannot_install(error);
    }
    files_.clear();
    return ok_status();
  }

 private:
  std::vector<StagedFile> files_;
  std::vector<std::string> backups_;
};

// "./quillmar-parts" and "quillmar-parts" name the same file; "." and "./"
// are the package's own folder.
std::string entry_name(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  std::string name = raw ? raw : "";
  while (name.rfind("./", 0) == 0) name.erase(0, 2);
  return name;
}

// The current entry's data as the version member's text, without its one
// trailing newline; none when it is longer than a version can be.
Result<std::optional<std::string>> read_version_member(archive* a) {
  std::string text;
  char buffer[256];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) return unreadable(archive_error_string(a) ? archive_error_string(a) : "read error");
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limits::kMaxUpdateVersionBytes) return std::optional<std::string>();
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return std::optional<std::string>(std::move(text));
}

// The package's own version against the offered and the running ones.
Status check_version(const std::optional<std::string>& named, const PackageVersion& version) {
  if (!named || !is_dotted_version(*named)) return fail(std::string(kBadVersion));
  if (*named != version.offered) {
    return fail("the update package is version " + *named + ", not the offered " + version.offered);
  }
  if (!version_lt(version.running, *named)) {
    return fail("the update package's version " + *named + " is not newer than the running " + version.running);
  }
  return ok_status();
}

}  // namespace

Status install_package(const fs::path& package, const fs::path& install_dir, const PackageVersion& version) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), package.c_str(), 1 << 16) != ARCHIVE_OK) {
    return unreadable(archive_error_string(a.get()) ? archive_error_string(a.get()) : "cannot open");
  }
  Staging staging;
  bool version_seen = false;
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return unreadable(archive_error_string(a.get()) ? archive_error_string(a.get()) : "");
    std::string name = entry_name(entry);
    if ((name.empty() || name == ".") && archive_entry_filetype(entry) == AE_IFDIR) continue;
    const bool regular = archive_entry_filetype(entry) == AE_IFREG;
    if (name == kVersionMember && regular && !version_seen) {
      // Checked as soon as it is read: a package of the wrong version is
      // refused before its programs are unpacked.
      auto named = read_version_member(a.get());
      if (!named) return named.error();
      if (auto checked = check_version(*named, version); !checked) return checked;
      version_seen = true;
      continue;
    }
    const bool known = std::find(kProgramFiles.begin(), kProgramFiles.end(), name) != kProgramFiles.end();
    fs::path target = install_dir / name;
    if (!known || !regular || staging.has(target)) {
      return fail("the update package holds an unexpected entry: " + name);
    }
    if (auto staged = staging.stage(a.get(), target); !staged) return staged;
    if (staging.last_size() == 0) return fail("the update package's " + name + " is empty");
  }
  for (std::string_view name : kProgramFiles) {
    if (!staging.has(install_dir / name)) return fail("the update package lacks " + std::string(name));
  }
  if (!version_seen) return fail(std::string(kNoVersion));
  if (auto committed = staging.commit(); !committed) return committed;
  // Make the renames durable; a failure here loses nothing.
  const int dir = ::open(install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

}  // namespace qm::update
