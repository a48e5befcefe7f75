#pragma once

#include <filesystem>
#include <memory>

#include "app/common/result.h"
#include "app/db/parts_db.h"

namespace qm {

// Opens one connection to a library file: a regular file only (tested
// without waiting on a FIFO), read-only and immutable (no -wal or -shm made
// or mapped, no lock taken: library_file.h), busy timeout 5000 ms, values up
// to limits::kMaxLibraryValueBytes, each statement stopped after
// limits::kStatementBudget, the connection's pragmas. Every connection to a
// library is opened here, the first one and those its pool adds later, so
// each has every one of these settings. Failures as the first three of
// open_parts_db.
Result<SqliteDb> open_library_connection(const std::filesystem::path& path);

// Opens one library database through open_library_connection, checks the
// schema version and probes a legacy
// library's optional columns. Logs INFO "opened parts db" on success and
// nothing on failure. Failures (the connection is closed on each):
//   "Failed to open database: <SQLite message>: <path>"
//   "Failed to open database: not a regular file: <path>" (a FIFO, device or
//     folder, which is never opened)
//   "Failed to set db pragmas: <SQLite error>" (also "attempt to write a
//     readonly database" for a file that is not in WAL mode, since a
//     read-only connection cannot switch it)
//   the schema message of parts_db.h for a schema other than "0003" (a
//     version stored as a number is read as its text: 9 is "9").
// The library, once its last holder lets go of it, gives its memory back to
// the system (give_back_freed_memory).
// The library opens further connections to `path` through
// open_library_connection when its queries overlap. Touches no shared
// state; any thread.
Result<std::shared_ptr<PartsDb>> open_parts_db(const std::filesystem::path& path);

}  // namespace qm
