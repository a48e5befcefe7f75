#pragma once

// Where an import may write a library. Projects come from other people (a
// clone, an archive) and item names from the parts server, so a planted
// symbolic link must not carry a write elsewhere: no library folder is
// reached through a link that leads out of the folder the user chose, and
// no file of a library (symbol library, footprint, 3D model) is replaced
// through a link. The user's own linked KiCad tables are not library files
// and keep being followed.

#include <filesystem>

#include "app/common/result.h"

namespace qm {

// Fails for the first component of `folder` below `chosen` that is a
// symbolic link not leading to a folder inside `chosen` (a dangling link
// included): "<link> is a symbolic link that leads outside <chosen>; the
// import writes no library through it". Components that do not exist yet
// pass (they are made as folders of their own), and so does a `chosen`
// that is itself a link: the user chose it. `folder` is `chosen` joined
// with plain names; one that steps out with ".." fails the same way.
Status check_library_folder(const std::filesystem::path& chosen, const std::filesystem::path& folder);

// Fails when `file` is a symbolic link: "<file> is a symbolic link; the
// import replaces no library file through a link (remove it and import
// again)".
Status check_library_file(const std::filesystem::path& file);

}  // namespace qm
