#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Start-up of the logging facility, the log folder and the panic report.
namespace qm::logging {

// Installs the panic report: explicit panics and any exception or abort that
// reaches std::terminate write the report and abort the process.
void install_panic_hook();

// Writes the panic report (message and backtrace) to the log and panic.log,
// then aborts.
[[noreturn]] void panic(std::string_view message);

// Chooses the filter (QM_LOG), installs the standard-output writer and
// forwards GLib/GTK/WebKit log records into the facility.
void init();

// The setup hook's work, run once the window exists: tidies the log folder,
// attaches quillmar-parts.log and writes the start line.
void setup(const std::vector<std::string>& installed_libraries);

// The log folder once set up, the system's temporary folder before.
std::filesystem::path log_dir();

// The last `limit` bytes of a file as text, ill-formed bytes replaced; ""
// when the file cannot be read.
std::string read_tail(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace qm::logging
