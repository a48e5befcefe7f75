#pragma once

// A library's file on disk, below SQLite: its header read through the
// platform's one open (which never waits on a FIFO planted in a library's
// place), the name SQLite opens it by, and the side files older builds'
// connections left beside it.
//
// An installed library is never written: it is read-only and a new version
// replaces it by a rename. So SQLite is told the file cannot change
// (`immutable`): it then keeps no -wal or -shm beside it, maps neither, and
// takes no lock; a side file cut short under a running query (a -shm is
// mapped) would otherwise end the process.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qm {

// The first 100 bytes of a library file (SQLite's database header) and the
// file's length, both from one descriptor.
struct LibraryFileHead {
  // 0, the errno of the failing open or read, or platform::kNotRegularFile
  // (also for a folder).
  int error = 0;
  std::array<unsigned char, 100> header{};
  bool header_complete = false;  // the file holds all 100 bytes
  std::uint64_t size = 0;

  // The header starts with SQLite's "SQLite format 3" and a NUL.
  bool is_sqlite() const;
  // The file is in WAL mode (its read and write versions are 2).
  bool is_wal() const;
};

LibraryFileHead read_library_head(const std::filesystem::path& path);

// The URI filename SQLite opens `path` by (SQLITE_OPEN_URI): the path with
// '%', '?' and '#' escaped, marked immutable.
std::string immutable_library_uri(const std::filesystem::path& path);

// Removes the "-wal" and "-shm" files beside `path` (a link or a
// special file of that name too, never a folder).
void remove_library_side_files(const std::filesystem::path& path);

}  // namespace qm
