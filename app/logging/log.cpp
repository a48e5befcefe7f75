// The structured logging facility: one filter, the standard-output writer and
// the file-writer slot. Each event is formatted whole and handed to each
// writer in one write, so lines of different threads never interleave.
//
// Threads: the filter and colour setting are fixed once by
// install_destination (before any other thread logs); the file slot is
// guarded by a reader-writer lock (events read it, attaching writes it once).
#include "app/logging/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "app/common/json.h"
#include "app/common/text.h"
#include "app/logging/log_format.h"
#include "app/logging/log_internal.h"
#include "app/logging/log_setup.h"
#include "app/platform/file_io.h"

namespace qm::logging {

namespace {

struct Destination {
  Filter filter;
  bool colour = false;
  std::shared_mutex file_lock;
  int file_fd = -1;
  // Bytes in the file, counted from its size when attached; lines past
  // kMaxLogFileBytes are not written.
  std::atomic<std::uint64_t> file_bytes{0};
  std::atomic<bool> file_full{false};  // the line saying so is written
};

std::atomic<Destination*> g_destination{nullptr};

thread_local std::vector<SpanRecord> t_spans;

std::optional<timespec> now() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return std::nullopt;
  return ts;
}

}  // namespace

namespace detail {

void install_destination(Filter filter, bool colour) {
  static std::once_flag once;
  std::call_once(once, [&] {
    // Lives for the whole process: events may come from any thread until exit.
    auto* d = new Destination;
    d->filter = std::move(filter);
    d->colour = colour;
    g_destination.store(d, std::memory_order_release);
  });
}

bool destination_installed() { return g_destination.load(std::memory_order_acquire) != nullptr; }

void attach_file_writer(int fd) {
  Destination* d = g_destination.load(std::memory_order_acquire);
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  struct stat info {};
  const std::uint64_t size = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  std::unique_lock lock(d->file_lock);
  if (d->file_fd >= 0) ::close(d->file_fd);
  d->file_fd = fd;
  d->file_bytes.store(size);
  d->file_full.store(false);
}

bool write_fully(int fd, std::string_view data) { return platform::write_fully(fd, data); }

}  // namespace detail

namespace {

// Writes `line` to the attached file unless the file would pass
// kMaxLogFileBytes; the first line that would is replaced by one saying so.
// The caller holds the file lock for reading.
void write_to_file(Destination& d, const std::optional<timespec>& time, const std::string& line) {
  const std::uint64_t before = d.file_bytes.fetch_add(line.size());
  if (before + line.size() <= kMaxLogFileBytes) {
    detail::write_fully(d.file_fd, line);
    return;
  }
  if (d.file_full.exchange(true)) return;  // the notice is written already
  const std::vector<Field> fields{display("limit", byte_size_text(kMaxLogFileBytes))};
  const std::vector<SpanRecord> no_spans;
  detail::write_fully(d.file_fd, format_line(time, Record{Level::warn, kLogging, kLogFileFull, fields, no_spans}, false));
}

}  // namespace

bool enabled(Level level, std::string_view target) {
  const Destination* d = g_destination.load(std::memory_order_acquire);
  return d != nullptr && d->filter.enabled(level, target);
}

void event(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
  Destination* d = g_destination.load(std::memory_order_acquire);
  if (d == nullptr || !d->filter.enabled(level, target)) return;
  const auto time = now();
  const Record record{level, target, message, fields, t_spans};
  std::string plain;
  if (d->colour) {
    detail::write_fully(STDOUT_FILENO, format_line(time, record, true));
  } else {
    plain = format_line(time, record, false);
    detail::write_fully(STDOUT_FILENO, plain);
  }
  std::shared_lock lock(d->file_lock);
  if (d->file_fd < 0) return;
  if (d->colour) plain = format_line(time, record, false);
  write_to_file(*d, time, plain);
}

Field display_optional(std::string name, const std::optional<std::string>& value) {
  if (!value) return display(std::move(name), "None");
  return display(std::move(name), "Some(" + Json(*value).dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
}

Error fail_logged(std::string_view target, Error failure) {
  error(target, "", {display("error", failure.message)});
  return failure;
}

Span::Span(std::string name, std::vector<Field> fields) {
  t_spans.push_back(SpanRecord{std::move(name), std::move(fields)});
}

Span::~Span() { t_spans.pop_back(); }

void flush() {
  Destination* d = g_destination.load(std::memory_order_acquire);
  if (d == nullptr) return;
  std::shared_lock lock(d->file_lock);
  if (d->file_fd >= 0) ::fsync(d->file_fd);
}

}  // namespace qm::logging
