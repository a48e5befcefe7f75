#pragma once

// Start-up of the logging facility, the log folder and the panic report.
//
// Order at start-up: install_panic_hook, init, (the state loads; events reach
// standard output only), then setup from the window's setup hook, which
// attaches quillmar-parts.log and writes the start line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace qm::logging {

// Installs the panic report: explicit panics and any exception that reaches
// std::terminate write the report and abort the process.
void install_panic_hook();

// Writes the panic report (location, message, version, platform and a
// backtrace) as an ERROR event and appended to panic.log in log_dir(), then
// aborts the process. Never returns. Expected failures are error values,
// never panics.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Chooses the filter from QM_LOG (read once), colour from NO_COLOR, installs
// the standard-output writer and an empty file-writer slot as the process's
// log destination, and forwards GLib/GTK/WebKit log records into it (their
// targets "gtk::<domain>" and "webkit::<domain>" default to warn). Only the
// first call has an effect.
void init();

// The setup hook's work, run once the window exists: attach_log_file on the
// default log folder (when there is one), then the start line. Never fails
// outwardly; its failures are ERROR events.
void setup(const std::vector<std::string>& installed_libraries);

// "<local data>/<application identifier>/logs"; nothing when the user's
// local data folder is unknown.
std::optional<std::filesystem::path> default_log_folder();

// The largest the log file grows within a run. An ordinary run writes well
// under a megabyte, a day of searching at debug level a few; a log of
// hundreds of megabytes comes only from a loop, and it would fill the disk
// and bury what came before it. Once the next line would pass it, the file
// gets one WARN line, kLogFileFull with the limit, and nothing more this
// run; standard output keeps every event. The next start moves the file
// aside as usual.
inline constexpr std::uint64_t kMaxLogFileBytes = 32ull * 1024 * 1024;
inline constexpr std::string_view kLogFileFull = "log file reached its size limit; later events go to standard output only";

// Makes `dir` the log folder (the first call only), creates it, tidies it
// (rotation, pruning, panic.log trim) and attaches quillmar-parts.log to the
// facility. Failures are logged as ERROR events and leave file logging off.
void attach_log_file(const std::filesystem::path& dir);

// Logs the start line: "quillmar-parts started" with version, os, arch, the
// installed libraries joined with ", " and the log folder.
void log_start_line(const std::vector<std::string>& installed_libraries);

// The log folder once set up, the system's temporary folder before.
std::filesystem::path log_dir();

// The last `limit` bytes of a file as text, ill-formed bytes replaced (a cut
// inside a character gives one U+FFFD per stray byte); "" when the file's
// metadata cannot be read or it cannot be opened. Other writers are never
// blocked; a read error keeps the bytes read so far.
std::string read_tail(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace qm::logging
