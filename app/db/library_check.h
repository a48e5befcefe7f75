#pragma once

// The check a downloaded file passes before it may replace an installed
// library: it opens as a library (open_parts_db), holds every table and
// column the searches read, has a working full-text index and passes
// SQLite's quick integrity check. A file that fails would make every later
// search fail, so it never takes the installed file's place.

#include <filesystem>
#include <string_view>

#include "app/common/result.h"

namespace qm {

inline constexpr std::string_view kNotAUsableLibrary = "the downloaded file is not a usable parts library: ";

// Checks the file at `path`. Failures are "the downloaded file is not a
// usable parts library: <reason>", the reason being one of "the file is
// empty", open_parts_db's message, "it has no table <t>", "table <t> has no
// column <c>", "its full-text index does not answer: <SQLite text>" or
// "the integrity check found: <first finding>", all of kind damaged. The connection is closed
// before it returns; its -wal/-shm companions are left for the caller.
// Any thread; touches no shared state.
Status check_usable_library(const std::filesystem::path& path);

}  // namespace qm
