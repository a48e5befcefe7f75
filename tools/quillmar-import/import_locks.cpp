// The locks of one import and the clearing of leftovers under them; see
// import_locks.h.
#include "tools/quillmar-import/import_locks.h"

#include <system_error>

#include "app/platform/file_io.h"

namespace fs = std::filesystem;

namespace qm::import_tool {

Status check_shared_files(const ImportTargets& targets) {
  for (const auto& file : targets.shared_files) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);  // links followed
    // exists() is false for a missing file and also for a status that could not be read, so both
    // pass here.
    if (!fs::exists(status) || fs::is_regular_file(status)) continue;
    return fail(file.string() + ": " + platform::read_failure_text(platform::kNotRegularFile, 0));
  }
  return ok_status();
}

Result<FileLocks> lock_import(const ImportTargets& targets) {
  // With output /p/libs, library L and both tables in /p, no links involved, the list is
  // /p/libs/.L.lock, /p/libs/.quillmar-import.lock and /p/.quillmar-import.lock twice; acquire()
  // drops the repeat.
  std::vector<fs::path> lock_files = {targets.output_dir / ("." + targets.lib_name + ".lock")};
  std::vector<fs::path> folders = targets.library_folders;
  for (const auto& file : targets.shared_files) {
    fs::path folder = platform::resolve_final_link(file).parent_path();
    if (folder.empty()) folder = ".";
    lock_files.push_back(folder / kFolderLockName);
    folders.push_back(folder);
  }
  auto locks = FileLocks::acquire(lock_files);
  if (!locks) return locks.error();
  // This must follow the acquire: before it, a temporary file could belong to an import still
  // running.
  for (const auto& folder : folders) platform::remove_temporary_files(folder);
  return locks;
}

}  // namespace qm::import_tool
