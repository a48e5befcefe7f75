// logging::init, the log folder, attaching the log file and the start line.
#include "app/logging/log_setup.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "app/common/build_info.h"
#include "app/common/utf8.h"
#include "app/logging/log.h"
#include "app/logging/log_files.h"
#include "app/logging/log_internal.h"
#include "app/common/text_escape.h"
#include "app/platform/known_folders.h"
#include "app/platform/os_error.h"

namespace qm::logging {

namespace fs = std::filesystem;

namespace {

// Set once, never cleared.
std::mutex g_log_dir_lock;
// Guarded by g_log_dir_lock. Empty until the first attach_log_file, and log_dir() answers with the
// temporary folder during that time.
std::optional<fs::path> g_log_dir;

// An empty NO_COLOR counts as unset; other values turn colour off, even "0" or "false".
bool colour_wanted() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || value[0] == '\0';
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Tests the bits from the most severe down, so the first match wins and extra bits such as the
// fatal flag don't matter. Whatever is left, custom levels included, becomes debug.
Level glib_level(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return Level::error;
  if (flags & G_LOG_LEVEL_WARNING) return Level::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return Level::info;
  return Level::debug;
}

// "Gtk" becomes the window target, "::" and "Gtk"; an empty domain gives the bare window target.
// The prefixes are case-sensitive, hence both "jsc" and "JSC".
std::string glib_target(std::string_view domain) {
  const bool web_view = starts_with(domain, "WebKit") || starts_with(domain, "JavaScriptCore") ||
                        starts_with(domain, "jsc") || starts_with(domain, "JSC");
  std::string target(web_view ? kWebViewTarget : kWindowTarget);
  if (!domain.empty()) target += "::" + std::string(domain);
  return target;
}

// A negative length marks text ended by a zero byte, otherwise the length is exact. The view
// borrows the record's memory and must not outlive the writer call.
std::string_view field_text(const GLogField& field) {
  if (field.value == nullptr) return {};
  const char* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

// Every GLib, GTK and WebKit record passes through the same filter and
// writers as the program's own events.
GLogWriterOutput forward_glib_record(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain, message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    if (key == "GLIB_DOMAIN") domain = field_text(fields[i]);
    else if (key == "MESSAGE") message = field_text(fields[i]);
  }
  const Level level = glib_level(flags);
  const std::string target = glib_target(domain);
  if (enabled(level, target)) event(level, target, message);
  // Also the answer for a record the filter dropped, since dropping it is a decision and not a
  // failed write.
  return G_LOG_WRITER_HANDLED;
}

void set_log_dir_once(const fs::path& dir) {
  std::lock_guard lock(g_log_dir_lock);
  if (!g_log_dir) g_log_dir = dir;
}

}  // namespace

void init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The destination comes before the GLib hook, because events are dropped until it is there.
    // The once_flag also matters for GLib, which accepts a writer function only once per process.
    detail::install_destination(Filter::from_env(std::getenv("QM_LOG")), colour_wanted());
    g_log_set_writer_func(forward_glib_record, nullptr, nullptr);
  });
}

std::optional<fs::path> default_log_folder() {
  auto local = platform::local_data_dir();
  if (!local) return std::nullopt;
  return *local / build::kAppIdentifier / "logs";
}

void attach_log_file(const fs::path& dir) {
  // Done before the steps that can fail, so log_dir() names this folder even when it can't be
  // created.
  set_log_dir_once(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error(kLogging, "cannot create log directory",
          {display("dir", dir.string()), display("error", platform::os_error_text(ec.value()))});
    return;
  }
  // Must come before the open: a descriptor follows its file through a rename, so opening first
  // would send this run's lines into the rotated log.
  tidy_log_folder(dir);
  const fs::path file = dir / kLogFileName;
  // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of programs started later.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error(kLogging, "failed to open log file", {display("error", platform::os_error_text(errno))});
    return;
  }
  // Without a file slot nobody would take over the descriptor, so it is closed here. Past this
  // check attach_file_writer owns it.
  if (!detail::destination_installed()) {
    ::close(fd);
    error(kLogging, "logging::init was not called before attach_log_file");
    return;
  }
  detail::attach_file_writer(fd);
}

void log_start_line(const std::vector<std::string>& installed_libraries) {
  std::string libraries;
  for (std::size_t i = 0; i < installed_libraries.size(); ++i) {
    if (i > 0) libraries += ", ";
    libraries += installed_libraries[i];
  }
  info(kRoot, "quillmar-parts started",
       {text("version", build::kAppVersion), text("os", build::kOs), text("arch", build::kArch),
        text("libraries", libraries), display("log_dir", utf8::path_text(log_dir()))});
}

void setup(const std::vector<std::string>& installed_libraries) {
  // Attaching first makes the start line the first line of the new file. Without a default folder
  // the start line still goes to standard output.
  if (auto dir = default_log_folder()) attach_log_file(*dir);
  log_start_line(installed_libraries);
}

fs::path log_dir() {
  {
    // The lock covers only the copy of the path, which is returned by value so that no caller
    // holds a reference to the guarded variable.
    std::lock_guard lock(g_log_dir_lock);
    if (g_log_dir) return *g_log_dir;
  }
  return platform::temp_dir();
}

}  // namespace qm::logging
