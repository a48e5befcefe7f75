#pragma once

// Importing one part into KiCad: the checks, the destination folders, the
// part's files in a private temporary folder (import_temp_folder.h; what
// killed imports left there goes first), the 3D model, and the run of the
// import program `quillmar-import` with a time limit. Holds no lock of
// the application state; several imports may run at once (the import
// program serialises its own writes).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/kicad/kicad_install.h"
#include "app/kicad/request/import_request.h"

namespace qm {

// What the import reaches outside itself; tests replace parts of it.
struct ImportEnvironment {
  std::function<std::optional<KicadInstall>()> find_kicad;
  std::function<Result<std::optional<std::string>>(std::int64_t)> fetch_model;
  std::function<Result<std::filesystem::path>()> executable_path;
  std::filesystem::path temp_root;  // where the private temporary folder goes
  std::chrono::milliseconds time_limit{120'000};
  std::string source_dir;  // the build's source folder (development fallback)

  // This machine: find_kicad_install, fetch_step from the parts API server
  // at `api_base`, /proc/self/exe, TMPDIR.
  static ImportEnvironment system(const std::string& api_base);
};

// The program to run: the import program beside the executable, or (in
// development builds only) an interpreter and a script.
struct ImportProgram {
  std::vector<std::string> command;  // program and, for a script, its path
};

// Looks for "quillmar-import" in `exe_dir`; in development builds then for
// the script and an interpreter that runs Python 3.
Result<ImportProgram> locate_import_sidecar(const std::filesystem::path& exe_dir, const std::string& source_dir);

// Runs the whole import. A non-zero exit of the import program is an
// answer with success false; failures before or around the run are errors.
// A model that was asked for but could not be fetched or written never
// fails the import: a successful answer then ends with "Warning: The 3D
// model was not imported: <reason>".
Result<ImportResult> run_import(const ImportRequest& request, const ImportEnvironment& env);

}  // namespace qm
