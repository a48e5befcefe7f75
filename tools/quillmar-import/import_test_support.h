/*
 * Builds a part's input files and command line, runs an import in-process, and reads back what it
 * left on disk. The fixture gives a test its own temporary directory: args() writes the part's
 * files there and returns the arguments, which run() takes through the same parse and import calls
 * as main(). The free functions then inspect the result, reading a table back through the parser
 * or walking a directory for temporary names. Failed checks are recorded with EXPECT, so a helper
 * returns an empty result instead of ending the test.
 */
#pragma once

// What the import program's tests share: a part's input files, the command
// line of an import into a project or KiCad's global library, and views of
// the result (a table's entries, temporary files left behind).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/platform/file_io.h"
#include "tests/support/temp_dir.h"
#include "tools/quillmar-import/import_program.h"
#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {

using testing_support::read_file;
using testing_support::TempDir;
namespace fs = std::filesystem;

// The footprint link has the fixed prefix quillmar-parts, whatever library name args() is given.
// The two nested symbols carry the part's name plus a suffix, so a search by name has to tell them
// from the top-level symbol.
inline std::string symbol_lib(const std::string& name, const std::string& footprint) {
  return "(kicad_symbol_lib\n\t(version 20211123)\n\t(generator \"quillmar-parts\")\n\t(symbol \"" + name +
         "\"\n\t\t(property \"Reference\" \"R\"\n\t\t\t(at 0 0 0)\n\t\t)\n\t\t(property \"Footprint\" "
         "\"quillmar-parts:" + footprint + "\"\n\t\t\t(at 0 0 0)\n\t\t)\n\t\t(symbol \"" + name +
         "_0_1\"\n\t\t)\n\t\t(symbol \"" + name + "_1_1\"\n\t\t)\n\t)\n)\n";
}

inline std::string footprint_text(const std::string& name) {
  return "(footprint \"" + name + "\"\n\t(version 20241229)\n\t(generator \"quillmar-parts\")\n\t(layer \"F.Cu\")\n)\n";
}

class ImportProgram : public testing::Test {
 protected:
  // Only the default project directory is made here, and without its libs directory. GoogleTest
  // builds a new fixture object for each test, so nothing carries over between tests.
  void SetUp() override { dir_.mkdir("project"); }

  // Writes the part's files and returns the command line for it.
  std::vector<std::string> args(const std::string& symbol, const std::string& footprint, bool model,
                                const std::string& scope = "project", const std::string& lib = "quillmar-parts",
                                const std::string& project = "project") {
    std::string part = "parts/" + symbol + "/";
    std::vector<std::string> a = {"--from-files",
                                  "--symbol-file",
                                  dir_.write(part + "symbol.kicad_sym", symbol_lib(symbol, footprint)).string(),
                                  "--symbol-name",
                                  symbol,
                                  "--footprint-file",
                                  dir_.write(part + "footprint.kicad_mod", footprint_text("raw " + footprint)).string(),
                                  "--footprint-name",
                                  footprint};
    if (model) a.insert(a.end(), {"--model-file", dir_.write(part + "model.step", "ISO-10303-21;\n").string()});
    // Any scope other than "project" gives a global import, which ignores the project argument and
    // takes a KiCad configuration directory instead.
    if (scope == "project") {
      a.insert(a.end(), {"--output-dir", (dir_ / project / "libs").string(), "--lib-name", lib, "--scope", "project",
                         "--project-dir", (dir_ / project).string()});
    } else {
      a.insert(a.end(), {"--output-dir", (dir_ / "global/quillmar-parts").string(), "--lib-name", lib, "--scope",
                         "global", "--kicad-config-dir", (dir_ / "config").string()});
    }
    return a;
  }

  Json run(const std::vector<std::string>& a) {
    auto options = parse_options(a);
    EXPECT_TRUE(options) << options.error();
    auto answer = run_import_program(*options);
    EXPECT_TRUE(answer) << answer.error();
    // After a failed import the caller gets a null Json, and the failure is already recorded with
    // its error text.
    return answer ? *answer : Json();
  }

  TempDir dir_;
};

// The library names a table lists, in order; the table must parse whole
// (balanced, nothing after it).
inline std::vector<std::string> table_entries(const fs::path& table, const std::string& kind) {
  std::vector<std::string> names;
  auto text = read_file(table);
  auto root = parse_sexpr(text, table.string());
  EXPECT_TRUE(root) << root.error();
  if (!root) return names;
  EXPECT_EQ(root->head(), kind);
  for (const auto& lib : root->children) {
    // Element 0 of the list is its head, so for (name "x") the value is element 1. Children with
    // another head, such as (version 7), are skipped.
    if (lib.head() == "lib") names.emplace_back(lib.find("name")->text_at(1));
  }
  return names;
}

inline std::vector<fs::path> temporary_files_under(const fs::path& dir) {
  std::vector<fs::path> found;
  // The iterator throws when the directory does not exist, so call this only after something has
  // created it.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (platform::is_temporary_name(e.path().filename().string())) found.push_back(e.path());
  }
  return found;
}

}  // namespace qm::import_tool
