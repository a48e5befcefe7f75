#pragma once

// The import's private temporary folder, ".tmp" and six letters or digits
// in the system's temporary folder, which holds the part's files while the
// import program runs, and the clearing of the folders that killed imports
// left there.
//
// A running import holds an exclusive lock (flock) on its folder from just
// after creating it until it has removed it, and writes its files only
// under that lock. A folder of that name is a leftover of ours when it is a
// real folder (no link) of this user, holds the symbol file and nothing but
// the part files, and no one holds its lock: another program's folder of
// the same name, or a running import's (of this process or another), is
// never touched.

#include <filesystem>

#include "app/common/result.h"

namespace qm {

class ImportTempFolder {
 public:
  // A new folder in `root`, locked. Fails with "failed to create temp dir: "
  // and the system's text.
  static Result<ImportTempFolder> create(const std::filesystem::path& root);

  ImportTempFolder(ImportTempFolder&& other) noexcept;
  ImportTempFolder& operator=(ImportTempFolder&&) = delete;
  // Removes the part files and the folder, then releases the lock; failures
  // are ignored (a later import clears what stays).
  ~ImportTempFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  ImportTempFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;  // the open folder, holding the lock
};

// The files an import writes in its folder, in the order it writes them.
inline constexpr const char* kImportSymbolFile = "symbol.kicad_sym";
inline constexpr const char* kImportFootprintFile = "footprint.kicad_mod";
inline constexpr const char* kImportModelFile = "model.step";

// Removes from `root` every folder that is a leftover of ours (above), with
// its files; anything else stays. Never fails.
void remove_import_leftovers(const std::filesystem::path& root);

}  // namespace qm
