#pragma once

// Which locks an import holds while it reads and replaces files, and the
// clearing of what killed imports left behind under them.
//
// Imports take turns per library and per folder they replace files in: the
// library's own lock ("." + library name + ".lock" in the output folder)
// covers its .pretty and .3dshapes folders, which only that library's
// imports write in; one lock named kFolderLockName in each other folder
// covers every file imports replace there, so all imports that change one
// project's or KiCad's global tables take their turn, whatever their
// library names. A
// file reached through a symbolic link counts in the folder where it finally
// lies, as that is where its temporary file is written.

#include <filesystem>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "tools/quillmar-import/atomic_file.h"

namespace qm::import_tool {

inline constexpr const char* kFolderLockName = ".quillmar-import.lock";

struct ImportTargets {
  std::filesystem::path output_dir;
  std::string lib_name;
  // The library's own folders (its .pretty and .3dshapes).
  std::vector<std::filesystem::path> library_folders;
  // Every other file the import may replace: the symbol library and the
  // two tables.
  std::vector<std::filesystem::path> shared_files;
};

// Fails with "<file>: not a regular file" for the first of the shared files
// that exists, once links are followed, as anything but a regular file (a
// FIFO, a device, a folder): the import reads, replaces and locks beside
// only files of its own kind, so it never waits on a FIFO or puts a lock
// file among a link's devices. Called before anything is created.
Status check_shared_files(const ImportTargets& targets);

// Blocks until every lock of `targets` is held, then removes the temporary
// files (platform::is_temporary_name) in the folders those locks cover:
// with the locks held no other import writes there, so any such file is
// one a killed import left. The locks last as long as the answer. Fails
// with the lock file's path and the system's text.
Result<FileLocks> lock_import(const ImportTargets& targets);

}  // namespace qm::import_tool
