#pragma once

// Whole-buffer reads and writes on an open file descriptor, for the modules
// that handle files through POSIX calls (the log, the config file, the
// import). Opening, syncing and closing stay with the caller, and so does the
// message: a failure leaves errno set for the caller's own error text.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm::platform {

// Writes all of `data` to `fd`, writing again after a short write and after
// a write a signal interrupted (one write call, normally). True once every
// byte is written; false on the first failing write, with errno saying why.
// Calls nothing but write(2), so the panic path may use it in a signal
// handler.
bool write_fully(int fd, std::string_view data);

// Appends what `fd` holds from its position to its end to `out`, reading
// again after a read a signal interrupted. True at the end of the file;
// false on the first failing read, with errno saying why and what was read
// before it already appended.
bool read_fully(int fd, std::string& out);

// Reads the whole file at `path` into `out` (replacing what it held). 0, or
// the errno of the failing open or read (ENOENT for a missing file).
int read_file(const std::filesystem::path& path, std::string& out);

// Creates or truncates `path` (mode 0644 for a new file) and writes all of
// `data` to it. 0, or the errno of the failing open, write or close.
int write_file(const std::filesystem::path& path, std::string_view data);

// Writes `data` to a temporary file beside `target` (keeping the mode of the
// file it replaces), flushes it to disk and renames it over `target`, so
// `target` holds either the old or the new content, never a partial one. The
// failure is the system's text; the temporary file is then removed.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view data);

}  // namespace qm::platform
