#include "tools/quillmar-import/import_program.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/common/limits.h"
#include "app/kicad/request/import_answer.h"
#include "app/kicad/request/import_request.h"
#include "app/kicad/request/library_links.h"
#include "app/platform/file_io.h"
#include "app/platform/os_error.h"
#include "tools/quillmar-import/atomic_file.h"
#include "tools/quillmar-import/footprint_file.h"
#include "tools/quillmar-import/import_locks.h"
#include "tools/quillmar-import/lib_table.h"
#include "tools/quillmar-import/staged_writes.h"
#include "tools/quillmar-import/symbol_library.h"

namespace fs = std::filesystem;

namespace qm::import_tool {

const char* const kUsage =
    "usage: quillmar-import --from-files --symbol-file FILE --symbol-name NAME\n"
    "         --footprint-file FILE --footprint-name NAME [--model-file FILE]\n"
    "         --output-dir DIR --lib-name NAME --scope project|global\n"
    "         (--project-dir DIR | --kicad-config-dir DIR)\n";

namespace {

// The library folders this run makes; those still empty go again unless
// the import succeeds.
class MadeFolders {
 public:
  Status make(const fs::path& dir) {
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(dir, ec));
    fs::create_directories(dir, ec);
    if (ec) return fail(dir.string() + ": " + platform::os_error_text(ec));
    if (!existed) made_.push_back(dir);
    return ok_status();
  }
  void keep() { made_.clear(); }
  ~MadeFolders() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      std::error_code ignored;
      fs::remove(*it, ignored);  // only an empty folder is removed
    }
  }

 private:
  std::vector<fs::path> made_;
};

// Nothing of the library is written through a planted link: its folders
// stay inside the folder that holds the output folder, and its own files
// are no links.
Status check_library_links(const fs::path& output, const std::vector<fs::path>& folders,
                           const std::vector<fs::path>& files) {
  const fs::path chosen = output.has_parent_path() ? output.parent_path() : fs::path(".");
  for (const auto& folder : folders) {
    if (auto checked = check_library_folder(chosen, folder); !checked) return checked;
  }
  for (const auto& file : files) {
    if (auto checked = check_library_file(file); !checked) return checked;
  }
  return ok_status();
}

Result<std::string> read_input(const std::string& path, const char* what) {
  auto content = read_optional_file(path);
  if (!content) return content.error();
  if (!*content) return fail(std::string(what) + " not found: " + path);
  return std::move(**content);
}

// The 3D model to copy, or why it is left out: a model is an extra that
// never costs the import its symbol and footprint, so one over the STEP
// model's limit, or no regular file, is a warning. A missing file is a
// mistake on the command line and fails.
struct UsableModel {
  std::optional<fs::path> file;
  std::optional<std::string> left_out;
};

Result<UsableModel> usable_model(const std::optional<std::string>& model_file) {
  if (!model_file) return UsableModel{};
  std::error_code ec;
  const fs::file_status status = fs::status(*model_file, ec);
  if (status.type() == fs::file_type::not_found) return fail("model file not found: " + *model_file);
  if (ec) return fail(*model_file + ": " + platform::os_error_text(ec));
  int problem = 0;
  if (!fs::is_regular_file(status)) {
    problem = platform::kNotRegularFile;
  } else if (fs::file_size(*model_file, ec) > limits::kMaxStepModelBytes) {
    problem = EFBIG;
  }
  if (problem == 0) return UsableModel{fs::path(*model_file), std::nullopt};
  return UsableModel{std::nullopt, "The 3D model was not imported: " + *model_file + ": " +
                                       platform::read_failure_text(problem, limits::kMaxStepModelBytes)};
}

// Where the library's files are, as a table or model entry refers to them:
// relative to the project for a project, absolute for the global tables.
std::string library_uri(const ImportOptions& o, const std::string& file_name) {
  fs::path output = fs::absolute(o.output_dir).lexically_normal();
  if (o.scope == ImportScope::project) {
    fs::path project = fs::absolute(*o.project_dir).lexically_normal();
    fs::path rel = output.lexically_relative(project);
    if (!rel.empty() && *rel.begin() != "..") {
      std::string text = "${KIPRJMOD}";
      if (rel != ".") text += "/" + rel.generic_string();
      return text + "/" + file_name;
    }
  }
  return (output / file_name).generic_string();
}

}  // namespace

Result<ImportOptions> parse_options(const std::vector<std::string>& args) {
  ImportOptions o;
  std::string scope;
  bool from_files = false;
  std::map<std::string, std::string*> text_options = {
      {"--symbol-file", &o.symbol_file},       {"--symbol-name", &o.symbol_name},
      {"--footprint-file", &o.footprint_file}, {"--footprint-name", &o.footprint_name},
      {"--output-dir", &o.output_dir},         {"--lib-name", &o.lib_name},
      {"--scope", &scope}};
  std::map<std::string, std::optional<std::string>*> optional_options = {
      {"--model-file", &o.model_file}, {"--project-dir", &o.project_dir}, {"--kicad-config-dir", &o.kicad_config_dir}};
  std::map<std::string, bool> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--from-files") {
      from_files = true;
      continue;
    }
    bool known = text_options.count(arg) || optional_options.count(arg);
    if (!known) return fail("unknown option " + arg);
    if (seen[arg]) return fail(arg + " given twice");
    seen[arg] = true;
    if (i + 1 >= args.size()) return fail(arg + " needs a value");
    const std::string& value = args[++i];
    if (auto t = text_options.find(arg); t != text_options.end()) *t->second = value;
    else *optional_options[arg] = value;
  }
  if (!from_files) return fail("--from-files is required");
  for (const auto& [name, target] : text_options) {
    if (!seen[name]) return fail(name + " is required");
  }
  auto known_scope = parse_import_scope(scope);
  if (!known_scope) return fail("--scope must be project or global");
  o.scope = *known_scope;
  if (o.scope == ImportScope::project && !o.project_dir) {
    return fail("--project-dir is required for the project scope");
  }
  if (o.scope == ImportScope::global && !o.kicad_config_dir) {
    return fail("--kicad-config-dir is required for the global scope");
  }
  return o;
}

Result<Json> run_import_program(const ImportOptions& o, const WriteContent& write) {
  for (const auto& [kind, name] : {std::pair{"symbol", &o.symbol_name}, std::pair{"footprint", &o.footprint_name},
                                   std::pair{"library", &o.lib_name}}) {
    if (auto checked = check_lib_item_name(kind, *name); !checked) return checked.error();
  }
  auto symbol_in = read_input(o.symbol_file, "symbol file");
  if (!symbol_in) return symbol_in.error();
  auto footprint_in = read_input(o.footprint_file, "footprint file");
  if (!footprint_in) return footprint_in.error();
  std::vector<std::string> warnings;
  auto model = usable_model(o.model_file);
  if (!model) return model.error();
  if (model->left_out) warnings.push_back(*model->left_out);

  fs::path output = fs::path(o.output_dir).lexically_normal();
  if (output.filename().empty() && output.has_parent_path()) output = output.parent_path();  // "libs/"
  const fs::path tables = o.scope == ImportScope::project ? fs::path(*o.project_dir) : fs::path(*o.kicad_config_dir);
  const fs::path sym_table = tables / "sym-lib-table";
  const fs::path fp_table = tables / "fp-lib-table";
  if (o.scope == ImportScope::global) {
    // KiCad sets up its global tables at its first start when they are
    // missing; a table holding only our library would hide all of KiCad's.
    std::error_code ec;
    if (!fs::exists(sym_table, ec) || !fs::exists(fp_table, ec)) {
      return fail("KiCad's global library table was not found in " + tables.string() +
                  "; start KiCad once so that it creates its tables, then import again.");
    }
  }
  const fs::path pretty = output / (o.lib_name + ".pretty");
  const fs::path shapes = output / (o.lib_name + ".3dshapes");
  const fs::path symbol_lib = output / (o.lib_name + ".kicad_sym");
  const fs::path footprint_target = pretty / (o.footprint_name + ".kicad_mod");
  const fs::path model_target = shapes / (o.footprint_name + ".step");
  const ImportTargets targets{output, o.lib_name, {pretty, shapes}, {symbol_lib, sym_table, fp_table}};
  const Status links = check_library_links(output, {output, pretty, shapes}, {symbol_lib, footprint_target, model_target});
  if (!links) return links.error();
  if (auto checked = check_shared_files(targets); !checked) return checked.error();
  // The output folder holds the library's lock file, so it is made first.
  MadeFolders made_output;
  if (auto m = made_output.make(output); !m) return m.error();

  // Held until the answer is built: every read below and every write after
  // it happens while no other import changes these files.
  auto locks = lock_import(targets);
  if (!locks) return locks.error();
  // The library's own folders are made, and removed again when still empty,
  // under its lock (declared after it, this goes first): another import of
  // the library never finds a folder it saw vanish before its writes.
  MadeFolders made;
  if (auto m = made.make(pretty); !m) return m.error();
  if (model->file) {
    if (auto m = made.make(shapes); !m) return m.error();
  }

  auto existing_symbols = read_optional_file(symbol_lib);
  if (!existing_symbols) return existing_symbols.error();
  auto merged = merge_symbol(*existing_symbols, *symbol_in, o.symbol_name);
  if (!merged) return merged.error();
  if (merged->replaced) warnings.push_back("Replaced the existing symbol \"" + o.symbol_name + "\" in " + o.lib_name);

  std::optional<std::string> model_ref;
  if (model->file) model_ref = library_uri(o, o.lib_name + ".3dshapes/" + o.footprint_name + ".step");
  auto footprint = prepare_footprint(*footprint_in, o.footprint_name, model_ref);
  if (!footprint) return footprint.error();
  std::error_code ec;
  if (fs::exists(footprint_target, ec)) {
    warnings.push_back("Replaced the existing footprint \"" + o.footprint_name + "\" in " + o.lib_name);
  }

  std::vector<std::pair<fs::path, std::string>> table_writes;
  for (const auto& [path, kind, file] : {std::tuple{sym_table, "sym_lib_table", o.lib_name + ".kicad_sym"},
                                         std::tuple{fp_table, "fp_lib_table", o.lib_name + ".pretty"}}) {
    auto existing = read_optional_file(path);
    if (!existing) return existing.error();
    auto update = add_table_entry(*existing, kind, {o.lib_name, library_uri(o, file), "Quillmar Parts"});
    if (!update) return update.error();
    if (update->warning) warnings.push_back(*update->warning);
    if (update->text) table_writes.emplace_back(path, std::move(*update->text));
  }

  // Everything is checked; now write every file in full, then put them in
  // place together, the library before the tables that point at it.
  StagedWrites writes(write);
  if (model->file) {
    if (auto w = writes.add_copy(model_target, *model->file, limits::kMaxStepModelBytes); !w) return w.error();
  }
  if (auto w = writes.add(footprint_target, *footprint, false); !w) return w.error();
  if (auto w = writes.add(symbol_lib, merged->text, false); !w) return w.error();
  for (const auto& [path, text] : table_writes) {
    if (auto w = writes.add(path, text, true); !w) return w.error();  // a user's linked table stays a link
  }
  if (auto w = writes.commit(); !w) return w.error();
  made.keep();
  made_output.keep();

  ImportAnswer answer{
      .symbol = o.symbol_name,
      .footprint = o.footprint_name,
      .restart_hint = std::nullopt,
      .warnings = warnings,
      .symbol_lib = symbol_lib.string(),
      .footprint_file = footprint_target.string(),
      .model_file = model->file ? std::optional(model_target.string()) : std::nullopt,
  };
  if (!table_writes.empty()) {
    answer.restart_hint = o.scope == ImportScope::global ? "Restart KiCad to load the new global library"
                                                         : "Reopen the project in KiCad to load its new libraries";
  }
  return to_json(answer);
}

}  // namespace qm::import_tool
