// Reading file tails, rotation, pruning and the panic.log trim.
#include "app/logging/log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "app/common/utf8.h"
#include "app/logging/log_internal.h"
#include "app/logging/log_setup.h"
#include "app/common/text_escape.h"
#include "app/platform/file_io.h"

namespace qm::logging {

namespace fs = std::filesystem;

namespace {

// A string shorter than the prefix compares unequal, because substr clamps the length instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test has to come first: with a shorter string the unsigned subtraction would wrap
  // around and substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::vector<fs::path>> rotated_logs(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // The prefix ends in a hyphen, so the running log "quillmar-parts.log" does not match and
    // pruning cannot pick it.
    if (utf8::is_valid(name) && starts_with(name, kRotatedPrefix) && ends_with(name, kRotatedSuffix)) {
      out.push_back(it->path());
    }
  }
  return out;
}

std::optional<std::string> rotation_stamp(std::time_t time) {
  std::tm tm{};
  if (gmtime_r(&time, &tm) == nullptr) return std::nullopt;
  // tm_year counts from 1900; widening before the addition keeps it from overflowing an int.
  const long long year = static_cast<long long>(tm.tm_year) + 1900;
  // Four-digit years keep each stamp at fifteen characters, which lets tidy_log_folder sort names
  // instead of dates.
  if (year < 0 || year > 9999) return std::nullopt;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld%02d%02d-%02d%02d%02d", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return std::string(buffer);
}

std::optional<std::string> read_tail_checked(const fs::path& path, std::uint64_t limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(info.st_size);
  // With 10 bytes and a limit of 3 reading starts at offset 7; a length equal to the limit is read
  // whole.
  if (length > limit) {
    // A failed seek leaves the position at the start: the whole file is read.
    (void)::lseek(fd, static_cast<off_t>(length - limit), SEEK_SET);
  }
  std::string bytes;
  // A failing read keeps what came before it.
  (void)platform::read_fully(fd, bytes);
  ::close(fd);
  // The cut can split a character, whose stray bytes become replacement characters of three bytes
  // each, so the text may be longer than `limit`.
  return utf8::to_text_lossy(bytes);
}

std::string read_tail(const fs::path& path, std::uint64_t limit) { return read_tail_checked(path, limit).value_or(""); }

void tidy_log_folder(const fs::path& dir) {
  std::error_code ignored;
  fs::remove(dir / kLegacyLogFileName, ignored);

  const fs::path current = dir / kLogFileName;
  struct stat info {};
  if (::stat(current.c_str(), &info) == 0) {
    // Rotation runs before pruning so that the log moved here counts towards the five kept.
    // Without a stamp the log stays where it is.
    if (auto stamp = rotation_stamp(info.st_mtim.tv_sec)) {
      const fs::path rotated = dir / (std::string(kRotatedPrefix) + *stamp + std::string(kRotatedSuffix));
      // On failure the new run appends to the old file.
      (void)::rename(current.c_str(), rotated.c_str());
    }
  }

  if (auto rotated = rotated_logs(dir)) {
    std::vector<std::string> names;
    for (const auto& p : *rotated) names.push_back(p.string());
    // The paths share one folder, so this orders them by file name: stamps fall in time order, and
    // a name with a letter after the prefix sorts behind them.
    std::sort(names.begin(), names.end());
    // Adding on the left avoids an unsigned wrap with fewer than five names; with seven, indexes 0
    // and 1 are removed.
    for (std::size_t i = 0; i + kRotatedLogsKept < names.size(); ++i) fs::remove(names[i], ignored);
  }

  const fs::path panic_log = dir / kPanicLogName;
  if (::stat(panic_log.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > kPanicLogLimitBytes) {
    // The checked form tells an unreadable file from an empty one; read_tail would return "" here
    // and the reports would be overwritten with nothing.
    if (auto tail = read_tail_checked(panic_log, kPanicLogKeptBytes)) {
      // Through a temporary file, so a failed write never leaves it emptied.
      (void)platform::replace_file_atomically(panic_log, *tail);
    }
  }
}

}  // namespace qm::logging
