#pragma once

// A library's derived search data kept on disk beside the library file
// ("<key>.search" beside "<key>.sqlite3", in the data folder), so that a
// start answers from it at once instead of building it again: written when
// the data is built (the last step of an installation, or a start that
// found no usable file), read at the next start when it was made from the
// very same library file (derived_file.h), and removed with the library
// or when the library is replaced. A missing, stale or damaged file is
// never read into answers: it is removed and the data built afresh, as
// without one.
//
// The derived data of one library is bounded (limits::kDerivedDataBytesPerPart):
// data over the bound is dropped and never written.

#include <filesystem>

#include "app/db/derived_data.h"

namespace qm {

class PartsDb;

// Where the derived data of `library_file` is kept.
std::filesystem::path kept_search_path(const std::filesystem::path& library_file);

// Whether the kept file of `library_file` says it was made from that file
// by this build (a few bytes read; its content is checked when it is read).
bool kept_search_matches(const std::filesystem::path& library_file);

// Reads the kept file of `library_file` into `db` (PartsDb::set_derived);
// true when `db` answers from it now. A file that is refused is removed,
// with one INFO event "kept search data not used" naming why (none for a
// missing one). Either way `db` stops waiting for it (expect_derived).
bool load_kept_search(const PartsDb& db, const std::filesystem::path& library_file);

// warm_up_library(db) over the kept file: read first when it matches, else
// the data is built (`progress` told of it) and then written to the file.
// Takes a few seconds at a million parts without a kept file; meant for a
// background thread.
void prepare_library_search(const PartsDb& db, const std::filesystem::path& library_file,
                            const DerivedProgress& progress = {});

// Removes the kept file of `library_file`, when there is one.
void remove_kept_search(const std::filesystem::path& library_file);

}  // namespace qm
