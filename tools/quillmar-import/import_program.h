#pragma once

// The import program: adds one part's symbol, footprint and 3D model to the
// library named by --lib-name in --output-dir, and registers that library in
// the project's or KiCad's global library tables.
//
//   quillmar-import --from-files --symbol-file S --symbol-name N
//       --footprint-file F --footprint-name M [--model-file STEP]
//       --output-dir O --lib-name L --scope project|global
//       (--project-dir P | --kicad-config-dir C)
//
// Success: exit 0 and one JSON object on standard output, the ImportAnswer
// record (app/kicad/request/import_answer.h). Failure: exit 1 with the reason on standard
// error; a malformed command line: exit 2 with the usage.

#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/kicad/request/import_request.h"
#include "tools/quillmar-import/staged_writes.h"

namespace qm::import_tool {

struct ImportOptions {
  std::string symbol_file;
  std::string symbol_name;
  std::string footprint_file;
  std::string footprint_name;
  std::optional<std::string> model_file;
  std::string output_dir;
  std::string lib_name;
  ImportScope scope = ImportScope::project;
  std::optional<std::string> project_dir;
  std::optional<std::string> kicad_config_dir;
};

extern const char* const kUsage;

// Reads the command line (without the program name); the error says what is wrong.
Result<ImportOptions> parse_options(const std::vector<std::string>& args);

// Does the import; the answer object on success. On failure the library
// and the tables are as they were. `write` fills the files (tests fail it).
Result<Json> run_import_program(const ImportOptions& options, const WriteContent& write = {});

}  // namespace qm::import_tool
