#pragma once

// A library's derived search data (derived_data.h) kept in a file of its
// own, so that a later start reads it back in a fraction of a second
// instead of building it again from the library.
//
// The file is a generic container: a header (magic, container version,
// the layout of DerivedData's members, the library file it was made from)
// and one section per member DerivedData::for_each_array names, each a
// flat encoding of the member with its length and checksum, found through
// a directory at the file's end. Nothing in it is trusted before it is
// checked: a file made for another library file, by a build whose members
// differ, or damaged in any byte (cut short, bytes changed, a length that
// runs past its section) is refused with the reason, never read into a
// wrong answer; the caller builds the data afresh.
//
// Typical sizes: about 100 to 200 MB at a million parts, read in 0.1 to
// 0.3 s from the page cache.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/common/executor.h"
#include "app/common/result.h"
#include "app/db/derived_data.h"

namespace qm {

// What tells one library file from another: its length, modification time
// and inode, and a checksum of its first 64 KiB (SQLite's header with its
// change counter, the schema). A replaced or rewritten file differs in at
// least one of them.
struct LibraryIdentity {
  std::uint64_t size_bytes = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t head_checksum = 0;

  bool operator==(const LibraryIdentity&) const = default;
};

// The identity of the file at `path`; the system's text when it cannot be
// read.
Result<LibraryIdentity> library_identity(const std::filesystem::path& path);

// Why a kept file was not used.
enum class KeptFileProblem {
  stale,    // made for another library file or by a build with other members
  damaged,  // cut short, changed, or not a kept file at all
};

struct KeptFileRefusal {
  KeptFileProblem problem;
  std::string reason;
};

// Writes `data`, made from the library file `library`, to `path`: into a
// temporary file beside it, renamed over `path` once complete, so `path`
// holds a whole file or none. The system's text on failure (the temporary
// file removed).
Status write_derived_file(const std::filesystem::path& path, const LibraryIdentity& library, const DerivedData& data);

// Whether the header of the kept file at `path` says it was made for
// `library` by this build; the refusal otherwise (a missing file is
// damaged: "no such file"). Reads a few bytes only.
std::optional<KeptFileRefusal> check_derived_file_header(const std::filesystem::path& path,
                                                          const LibraryIdentity& library);

// The data kept at `path`, when it was made for `library` by this build and
// every section reads back whole and unchanged; the refusal otherwise. A
// file larger than `max_bytes` is refused before anything is read. Several
// sections are read at once, on `pool` beside the calling thread.
struct ReadDerived {
  std::optional<DerivedData> data;
  std::optional<KeptFileRefusal> refusal;
};
ReadDerived read_derived_file(const std::filesystem::path& path, const LibraryIdentity& library,
                              std::uint64_t max_bytes, TaskPool& pool);

}  // namespace qm
