#pragma once

// The libraries the simulator serves: the *.sqlite3 files of its libraries
// folder, and a read-only way into one that leaves nothing beside the file.
// Both the catalog and the part-data routes read them afresh per request.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace qm::sim {

// Every regular *.sqlite3 file directly in `dir`, sorted by path; none when
// the folder cannot be read.
std::vector<std::filesystem::path> library_files(const std::filesystem::path& dir);

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using LibraryDb = std::unique_ptr<sqlite3, SqliteClose>;

// Opens `file` read-only in SQLite's immutable mode, so no -wal or -shm
// appears beside it and nobody else's writes are looked for. Null when the
// file does not open as a database.
LibraryDb open_library(const std::filesystem::path& file);

}  // namespace qm::sim
