/*
 * Turns an import request into a run of an external import program that writes a part into a KiCad
 * library. The request is checked and the output folders made first; then the symbol, the
 * footprint and, if asked for, the model become files in a temporary folder whose paths go onto
 * the program's command line. Outside access, such as finding KiCad or fetching a model, comes
 * through the functions in ImportEnvironment, so a caller can substitute its own. Failures before
 * or while starting the program, and a timeout, come back as errors; a program that ran and failed
 * comes back as an unsuccessful ImportResult.
 */
#include "app/kicad/import_part.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/common/text.h"
#include "app/common/utf8.h"
#include "app/download/step_fetch.h"
#include "app/kicad/import_temp_folder.h"
#include "app/kicad/request/library_links.h"
#include "app/logging/log.h"
#include "app/platform/child_process.h"
#include "app/platform/file_io.h"

namespace fs = std::filesystem;

namespace qm {
namespace {

using logging::display;
using logging::kCommands;
using platform::os_error_text;

constexpr std::string_view kToolNotFound = "Import tool not found (quillmar_import.py missing)";
constexpr std::string_view kModelNotImported = "The 3D model was not imported: ";
constexpr std::string_view kNoPython = "Python 3 not found \xE2\x80\x94 install python3 to enable KiCad import";

// The loop variable must be unsigned: where char is signed, the bytes of "é" (0xC3 0xA9) would be
// negative, fall below 0x20 and get an ordinary folder name refused.
bool has_control_character(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20) return true;
  }
  return false;
}

// The folder the user chose (the project, or KiCad's folder for global
// libraries) and the output folder in it.
struct OutputFolder {
  fs::path chosen;
  fs::path output;
};

// A project at /home/me/board gives the output folder /home/me/board/libs. The global folder comes
// from the KiCad install, so the checks on user input below apply to project scope only.
Result<OutputFolder> output_folder(const ImportRequest& request, ImportScope scope, const KicadInstall& install) {
  if (scope == ImportScope::global) {
    return OutputFolder{install.lib_dir, fs::path(install.lib_dir) / std::string(kImportLibName)};
  }
  if (!request.project_dir) return fail("Project directory required");
  const std::string& dir = *request.project_dir;
  std::error_code ec;
  // A control character (NUL above all) would cut the path short on its way
  // to the file system and the import program.
  if (dir.empty() || has_control_character(dir)) return fail("Project directory does not exist");
  // A relative folder would be taken from wherever the application was
  // started, not from anything the user chose.
  if (!fs::path(dir).is_absolute()) return fail("Project directory must be an absolute path: " + dir);
  // With the error code passed, status does not throw: a path that is missing gives a status that
  // is no directory and ends in the same message.
  if (!fs::is_directory(fs::status(dir, ec))) return fail("Project directory does not exist");
  return OutputFolder{dir, fs::path(dir) / "libs"};
}

// The model file, when one could be fetched and written. A model never
// costs the import its symbol and footprint: problems log, and a fetch or
// write that failed (a model over the STEP limit, say) is also said in the
// answer, since the user asked for the model.
struct ModelFile {
  // At most one of the two is set. Both empty means there is no model and the user is told
  // nothing; a failure alone becomes a warning in the final message.
  std::optional<fs::path> file;
  std::optional<std::string> failure;
};

ModelFile fetch_model_file(const ImportRequest& request, const ImportEnvironment& env, const fs::path& temp) {
  auto number = numeric_lcsc(request.lcsc_id);
  if (!number) {
    logging::warn(kCommands, "cannot derive numeric lcsc");
    return {};
  }
  auto model = env.fetch_model(*number);
  if (!model) {
    logging::warn(kCommands, "STEP fetch failed", {display("error", model.error().message)});
    return {std::nullopt, model.error().message};
  }
  // Two layers are unwrapped here: the Result above said whether the request worked, the optional
  // inside says whether the server has a model. Having none is a normal answer, so no failure is
  // set.
  if (!model->has_value()) {
    logging::info(kCommands, "no STEP model on server");
    return {};
  }
  fs::path file = temp / kImportModelFile;
  // write_file returns 0 on success and otherwise an OS error number, which os_error_text turns
  // into words.
  if (const int error = platform::write_file(file, **model); error != 0) {
    logging::warn(kCommands, "writing STEP failed", {display("error", os_error_text(error))});
    return {std::nullopt, os_error_text(error)};
  }
  return {file, std::nullopt};
}


std::string status_text(const platform::ChildOutput& run) {
  if (run.exited) return "exit status: " + std::to_string(run.exit_code);
  return "signal: " + std::to_string(run.signal);
}

Result<ImportResult> import_steps(const ImportRequest& request, const ImportEnvironment& env) {
  auto checked = check_import_request(request);
  if (!checked) return checked.error();
  const ImportScope scope = *checked;
  // Needed for project scope too: without an installation the import ends here, before anything is
  // written.
  auto install = env.find_kicad();
  if (!install) return fail("KiCad installation not found");
  auto folders = output_folder(request, scope, *install);
  if (!folders) return folders.error();
  const fs::path& output = folders->output;
  const fs::path pretty = output / (std::string(kImportLibName) + ".pretty");
  // Both folders are checked before either is created, so a refusal leaves no new folder behind.
  for (const auto& folder : {output, pretty}) {
    if (auto checked = check_library_folder(folders->chosen, folder); !checked) return checked.error();
  }

  std::error_code ec;
  // Folders left by an earlier import are no error: create_directories then returns false with a
  // clear error code, which is why the code is tested and not the return value.
  fs::create_directories(output, ec);
  if (ec) return fail(os_error_text(ec));
  fs::create_directories(pretty, ec);
  if (ec) return fail(os_error_text(ec));

  // What killed imports left goes first; it is the only moment when some
  // folder of ours could lie there unclaimed.
  remove_import_leftovers(env.temp_root);
  // This must stay in scope until the child has finished, because the command line names files
  // inside the folder.
  auto temp = ImportTempFolder::create(env.temp_root);
  if (!temp) return temp.error();
  fs::path symbol_file = temp->path() / kImportSymbolFile;
  fs::path footprint_file = temp->path() / kImportFootprintFile;
  if (const int error = platform::write_file(symbol_file, request.symbol_text); error != 0) {
    return fail(os_error_text(error));
  }
  if (const int error = platform::write_file(footprint_file, request.footprint_text); error != 0) {
    return fail(os_error_text(error));
  }
  ModelFile model;
  if (request.has_model) model = fetch_model_file(request, env, temp->path());

  auto exe = env.executable_path();
  if (!exe) return exe.error();
  if (!exe->has_parent_path()) return fail("No parent dir");
  auto program = locate_import_sidecar(exe->parent_path(), env.source_dir);
  if (!program) return program.error();

  // The command is one element for the packaged program, or an interpreter followed by its script;
  // the options are appended after either form.
  std::vector<std::string> argv = program->command;
  argv.insert(argv.end(), {"--from-files", "--symbol-file", symbol_file.string(), "--symbol-name",
                           request.symbol_name, "--footprint-file", footprint_file.string(), "--footprint-name",
                           request.footprint_name});
  if (model.file) argv.insert(argv.end(), {"--model-file", model.file->string()});
  argv.insert(argv.end(), {"--output-dir", output.string(), "--lib-name", std::string(kImportLibName), "--scope",
                           std::string(to_string(scope))});
  if (scope == ImportScope::project) {
    // The optional holds a value here, since output_folder has already refused a project import
    // without a folder.
    argv.insert(argv.end(), {"--project-dir", *request.project_dir});
  } else {
    argv.insert(argv.end(), {"--kicad-config-dir", install->config_dir});
  }

  logging::info(kCommands, "running import sidecar",
                {display("output_dir", utf8::path_text(output)), display("program", utf8::to_text_lossy(argv[0]))});
  const logging::Stopwatch stopwatch;
  auto run = platform::run_child(argv, env.time_limit);
  if (!run) {
    logging::error(kCommands, "failed to spawn sidecar", {display("error", run.error().message)});
    return run.error();
  }
  if (run->timed_out) {
    logging::error(kCommands, "sidecar timed out after 120s");
    return fail("Import timed out after 120s for " + request.lcsc_id);
  }
  logging::debug(kCommands, "sidecar finished",
                 {display("status", status_text(*run)), display("elapsed_ms", stopwatch.elapsed_ms())});
  std::string out = utf8::to_text_lossy(run->out);
  std::string err = utf8::to_text_lossy(run->err);

  // Standard error is preferred as the reason, then standard output. If both are empty and the
  // program exited with 3, the message reads "Import failed: exit status: 3".
  if (!run->exited || run->exit_code != 0) {
    std::string detail = !err.empty() ? err : out;
    // A program that dies silently still deserves a reason.
    if (detail.empty()) detail = status_text(*run);
    logging::error(kCommands, "import failed", {display("error", detail)});
    return ImportResult{false, "Import failed: " + detail};
  }
  if (auto trimmed = trim_white_space(err); !trimmed.empty()) {
    logging::warn(kCommands, "sidecar succeeded with stderr output", {display("stderr", std::string(trimmed))});
  }
  logging::debug(kCommands, "sidecar result", {display("result", std::string(trim_white_space(out)))});
  std::string message = success_message(request.lcsc_id, out);
  // The import still counts as successful; the missing model only adds a second line to the
  // message.
  if (model.failure) message += "\nWarning: " + std::string(kModelNotImported) + *model.failure;
  logging::info(kCommands, "import succeeded", {display("message", message)});
  return ImportResult{true, message};
}

}  // namespace

ImportEnvironment ImportEnvironment::system(const std::string& api_base) {
  ImportEnvironment env;
  env.find_kicad = [] { return find_kicad_install(); };
  // The base address is captured by value because the function outlives this call's reference
  // parameter. The size cap is fetch_step's default.
  env.fetch_model = [api_base](std::int64_t lcsc) { return fetch_step(api_base, lcsc); };
  env.executable_path = []() -> Result<fs::path> {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(os_error_text(ec));
    return exe;
  };
  std::error_code ec;
  env.temp_root = fs::temp_directory_path(ec);
  if (ec) env.temp_root = "/tmp";
#ifdef QM_SOURCE_DIR
  env.source_dir = QM_SOURCE_DIR;
#endif
  return env;
}

Result<ImportProgram> locate_import_sidecar(const fs::path& exe_dir, const std::string& source_dir) {
  std::error_code ec;
  fs::path program = exe_dir / "quillmar-import";
  // symlink_status looks at the entry itself, so a link by this name is chosen without following
  // it to its target.
  if (fs::exists(fs::symlink_status(program, ec))) return ImportProgram{{program.string()}};
#ifdef QM_DEV_BUILD
  // Development builds may run the import script from a source checkout.
  std::vector<fs::path> scripts = {exe_dir / "../../../sidecar/quillmar_import.py"};
  // An empty source folder must be skipped: joined to these paths it would leave them relative to
  // the current directory.
  if (!source_dir.empty()) {
    scripts.push_back(fs::path(source_dir) / "../../legacy/sidecar/quillmar_import.py");
    scripts.push_back(fs::path(source_dir) / "../sidecar/quillmar_import.py");
  }
  for (const auto& script : scripts) {
    if (!fs::exists(fs::status(script, ec))) continue;
    std::vector<std::string> interpreters;
    // A virtual environment beside the script is tried before the interpreters found by name.
    fs::path venv = script.parent_path() / ".venv/bin/python3";
    if (fs::exists(fs::status(venv, ec))) interpreters.push_back(venv.string());
    interpreters.push_back("python3");
    interpreters.push_back("python");
    for (const auto& interpreter : interpreters) {
      // Existence is not enough, as "python" may be version 2: the assertion makes such an
      // interpreter exit with a failure, and the next one is tried. Each probe has its own ten
      // second limit.
      if (platform::runs_successfully({interpreter, "-c", "import sys; assert sys.version_info[0] >= 3"},
                                      std::chrono::seconds(10))) {
        return ImportProgram{{interpreter, script.string()}};
      }
    }
    // The first script that exists settles the search. Without a working interpreter for it, later
    // scripts are not tried, and the message blames Python, not a missing tool.
    return fail(std::string(kNoPython));
  }
#else
  (void)source_dir;
#endif
  return fail(std::string(kToolNotFound));
}

Result<ImportResult> run_import(const ImportRequest& request, const ImportEnvironment& env) {
  return import_steps(request, env);
}

}  // namespace qm
