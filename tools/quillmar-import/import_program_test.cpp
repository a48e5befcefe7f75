// The import program run for real: on fresh project folders, into existing
// libraries, twice at once, and into tables and libraries taken from a real
// KiCad installation (fetched by tools/kicad-corpus/fetch.sh; skipped when
// that cache is absent).
#include "tools/quillmar-import/import_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <set>
#include <thread>

#include "app/platform/child_process.h"
#include "app/platform/file_io.h"
#include "tests/support/in_child.h"
#include "tests/support/peak_memory.h"
#include "tests/support/temp_dir.h"
#include "tools/quillmar-import/import_locks.h"
#include "tools/quillmar-import/import_test_support.h"
#include "tools/quillmar-import/sexpr_scan.h"

namespace qm::import_tool {
namespace {

TEST_F(ImportProgram, FreshProjectGetsLibraryFootprintModelAndTables) {
  Json answer = run(args("R1", "R_0603", true));
  EXPECT_EQ(answer["symbol"], "R1");
  EXPECT_EQ(answer["footprint"], "R_0603");
  EXPECT_EQ(answer["restart_hint"], "Reopen the project in KiCad to load its new libraries");
  EXPECT_EQ(answer["warnings"], Json::array());
  fs::path libs = dir_ / "project/libs";
  EXPECT_EQ(read_file(libs / "quillmar-parts.kicad_sym"), symbol_lib("R1", "R_0603"));
  std::string fp = read_file(libs / "quillmar-parts.pretty/R_0603.kicad_mod");
  EXPECT_EQ(fp.rfind("(footprint \"R_0603\"\n", 0), 0u);
  EXPECT_NE(fp.find("(model \"${KIPRJMOD}/libs/quillmar-parts.3dshapes/R_0603.step\""), std::string::npos);
  EXPECT_EQ(read_file(libs / "quillmar-parts.3dshapes/R_0603.step"), "ISO-10303-21;\n");
  EXPECT_EQ(read_file(dir_ / "project/sym-lib-table"),
            "(sym_lib_table\n  (version 7)\n  (lib (name \"quillmar-parts\")(type \"KiCad\")"
            "(uri \"${KIPRJMOD}/libs/quillmar-parts.kicad_sym\")(options \"\")(descr \"Quillmar Parts\"))\n)\n");
  EXPECT_NE(read_file(dir_ / "project/fp-lib-table").find("(uri \"${KIPRJMOD}/libs/quillmar-parts.pretty\")"),
            std::string::npos);
  EXPECT_EQ(answer["model_file"], (libs / "quillmar-parts.3dshapes/R_0603.step").string());
}

TEST_F(ImportProgram, SecondImportReplacesAndWarns) {
  run(args("R1", "R_0603", false));
  auto tables_before = read_file(dir_ / "project/sym-lib-table");
  Json answer = run(args("R1", "R_0603", false));
  EXPECT_FALSE(answer.contains("restart_hint"));
  EXPECT_EQ(answer["warnings"], (Json{"Replaced the existing symbol \"R1\" in quillmar-parts",
                                      "Replaced the existing footprint \"R_0603\" in quillmar-parts"}));
  EXPECT_EQ(read_file(dir_ / "project/libs/quillmar-parts.kicad_sym"), symbol_lib("R1", "R_0603"));
  EXPECT_EQ(read_file(dir_ / "project/sym-lib-table"), tables_before);
}

TEST_F(ImportProgram, GlobalScopeNeedsKicadsTables) {
  auto options = parse_options(args("R1", "R_0603", true, "global"));
  ASSERT_TRUE(options);
  auto refused = run_import_program(*options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "KiCad's global library table was not found in " + (dir_ / "config").string() +
                                 "; start KiCad once so that it creates its tables, then import again.");
  EXPECT_FALSE(fs::exists(dir_ / "global"));

  dir_.write("config/sym-lib-table", "(sym_lib_table\n  (version 7)\n)\n");
  dir_.write("config/fp-lib-table", "(fp_lib_table\n  (version 7)\n)\n");
  Json answer = run(args("R1", "R_0603", true, "global"));
  EXPECT_EQ(answer["restart_hint"], "Restart KiCad to load the new global library");
  fs::path out = dir_ / "global/quillmar-parts";
  EXPECT_NE(read_file(dir_ / "config/fp-lib-table").find("(uri \"" + (out / "quillmar-parts.pretty").string() + "\")"),
            std::string::npos);
  EXPECT_NE(read_file(out / "quillmar-parts.pretty/R_0603.kicad_mod")
                .find("(model \"" + (out / "quillmar-parts.3dshapes/R_0603.step").string() + "\""),
            std::string::npos);
}

TEST_F(ImportProgram, CommandLineErrors) {
  auto a = args("R1", "R_0603", false);
  EXPECT_EQ(parse_options({"--from-files", "--bogus", "x"}).error(), "unknown option --bogus");
  auto no_scope_dir = a;
  no_scope_dir.resize(no_scope_dir.size() - 2);
  EXPECT_EQ(parse_options(no_scope_dir).error(), "--project-dir is required for the project scope");
  auto bad_name = a;
  bad_name[4] = "CON";
  auto options = parse_options(bad_name);
  ASSERT_TRUE(options);
  EXPECT_EQ(run_import_program(*options).error(), "Invalid symbol name: CON");
}

TEST_F(ImportProgram, ConcurrentImportsKeepBothParts) {
  // Two real processes at once into one library; the lock makes them take turns.
  std::vector<std::future<Result<platform::ChildOutput>>> runs;
  for (auto [symbol, footprint] : {std::pair{"R1", "R_0603"}, std::pair{"C1", "C_0402"}}) {
    auto command = args(symbol, footprint, true);
    command.insert(command.begin(), QM_IMPORT_PROGRAM);
    runs.push_back(std::async(std::launch::async, [command] {
      return platform::run_child(command, std::chrono::seconds(60));
    }));
  }
  for (auto& r : runs) {
    auto done = r.get();
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->exit_code, 0) << done->err;
    EXPECT_TRUE(Json::parse(done->out).is_object());
  }
  auto lib = read_file(dir_ / "project/libs/quillmar-parts.kicad_sym");
  auto root = parse_sexpr(lib, "merged library");
  ASSERT_TRUE(root) << root.error();
  EXPECT_NE(lib.find("(symbol \"R1\""), std::string::npos);
  EXPECT_NE(lib.find("(symbol \"C1\""), std::string::npos);
  auto table = read_file(dir_ / "project/fp-lib-table");
  EXPECT_EQ(table.find("quillmar-parts\""), table.rfind("quillmar-parts\""));  // one entry
}

// Runs the real program on `a` in a thread of its own.
std::future<Result<platform::ChildOutput>> start_program(std::vector<std::string> a) {
  a.insert(a.begin(), QM_IMPORT_PROGRAM);
  return std::async(std::launch::async, [a] { return platform::run_child(a, std::chrono::seconds(120)); });
}

void expect_success(std::future<Result<platform::ChildOutput>>& run) {
  auto done = run.get();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->exit_code, 0) << done->err;
  EXPECT_TRUE(Json::parse(done->out).is_object()) << done->out;
}

// Many imports at once into one set of tables, each under its own library
// name: every one takes its turn, so every entry survives.
struct TableCase {
  const char* name;
  const char* scope;
  // The project of import `i` (project scope only).
  std::string (*project)(int i);
  // Where the tables finally lie.
  const char* tables;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentTables : public ImportProgram, public testing::WithParamInterface<TableCase> {};

TEST_P(ConcurrentTables, TwentyLibrariesAtOnceKeepTwentyEntries) {
  const TableCase& c = GetParam();
  const std::string stock[] = {"(sym_lib_table\n  (version 7)\n)\n", "(fp_lib_table\n  (version 7)\n)\n"};
  const char* const table_names[] = {"sym-lib-table", "fp-lib-table"};
  const char* const kinds[] = {"sym_lib_table", "fp_lib_table"};
  if (std::string(c.scope) == "global") {
    for (int t = 0; t < 2; ++t) dir_.write(std::string("config/") + table_names[t], stock[t]);
  }
  if (std::string(c.tables) == "shared") {
    // Two projects whose tables are links to one pair of files elsewhere.
    for (int t = 0; t < 2; ++t) {
      dir_.write(std::string("shared/") + table_names[t], stock[t]);
      for (const char* project : {"a", "b"}) {
        dir_.mkdir(project);
        fs::create_symlink(dir_ / "shared" / table_names[t], dir_ / project / table_names[t]);
      }
    }
  }
  constexpr int kImports = 20;
  std::vector<std::future<Result<platform::ChildOutput>>> runs;
  std::set<std::string> libs;
  for (int i = 0; i < kImports; ++i) {
    const std::string n = std::to_string(i);
    libs.insert("lib-" + n);
    runs.push_back(start_program(args("R" + n, "R_" + n, true, c.scope, "lib-" + n, c.project(i))));
  }
  for (auto& run : runs) expect_success(run);

  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(table_names[t]);
    const fs::path table = dir_ / c.tables / table_names[t];
    auto names = table_entries(table, kinds[t]);
    EXPECT_EQ(names.size(), std::size_t{kImports});
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), libs);
    if (std::string(c.tables) == "shared") {
      EXPECT_TRUE(fs::is_symlink(dir_ / "a" / table_names[t])) << "the link stays a link";
    }
  }
  EXPECT_EQ(temporary_files_under(dir_.path()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(
    Imports, ConcurrentTables,
    testing::Values(TableCase{"OneProject", "project", [](int) { return std::string("project"); }, "project"},
                    TableCase{"KicadGlobalTables", "global", [](int) { return std::string(); }, "config"},
                    TableCase{"TwoProjectsLinkingOneTable", "project",
                              [](int i) { return std::string(i % 2 ? "a" : "b"); }, "shared"}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// Whether some process waits (flock) for the lock file `lock`: /proc/locks
// lists each waiter as "-> FLOCK ... <major>:<minor>:<inode> ...".
bool someone_waits_for(const fs::path& lock) {
  struct stat st {};
  if (::stat(lock.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// A killed import leaves its temporary files; the next import removes them
// once it holds the locks, and never touches one an import holding the lock
// is still writing.
TEST_F(ImportProgram, LeftoversOfKilledImportsGoUnderTheLock) {
  run(args("R1", "R_0603", true));
  const fs::path project = dir_ / "project";
  const fs::path libs = project / "libs";
  const std::vector<fs::path> stale = {
      dir_.write("project/.qm-k1ll3d.tmp", std::string(1 << 20, '(')),
      dir_.write("project/libs/.qm-Ab12Cd.tmp", "(kicad_symbol_lib"),
      dir_.write("project/libs/more.pretty/.qm-xY34zW.tmp", "(footprint"),
      dir_.write("project/libs/more.3dshapes/.qm-000000.tmp", "ISO-10303-21;"),
  };
  // Names of other programs' files, not ours.
  const std::vector<fs::path> kept = {dir_.write("project/.qm-notes.txt", "x"), dir_.write("project/table.tmp", "x"),
                                      dir_.write("project/libs/.qm-abcdefg.tmp", "x")};

  // Another import holds the tables' lock and is writing its temporary file.
  std::optional<FileLocks> held;
  {
    auto acquired = FileLocks::acquire({project / kFolderLockName});
    ASSERT_TRUE(acquired) << acquired.error();
    held.emplace(std::move(*acquired));
  }
  const fs::path in_flight = dir_.write("project/.qm-Wr1t3s.tmp", "");
  auto table = read_file(project / "sym-lib-table");
  const std::string with_other = table.substr(0, table.rfind(')')) +
                                 "  (lib (name \"other\")(type \"KiCad\")(uri \"x\")(options \"\")(descr \"\"))\n)\n";
  testing_support::write_file(in_flight, with_other);

  auto next = start_program(args("C1", "C_0402", true, "project", "more"));
  for (int i = 0; i < 600 && !someone_waits_for(project / kFolderLockName); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(someone_waits_for(project / kFolderLockName)) << "the next import waits for the lock";
  EXPECT_TRUE(fs::exists(in_flight)) << "the holder's temporary file stays while it holds the lock";
  for (const auto& file : stale) EXPECT_TRUE(fs::exists(file)) << "nothing is cleared before the lock is had";

  // The holder finishes as an import does: its file takes the table's place.
  fs::rename(in_flight, project / "sym-lib-table");
  held.reset();
  expect_success(next);

  for (const auto& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(table_entries(project / "sym-lib-table", "sym_lib_table"),
            (std::vector<std::string>{"quillmar-parts", "other", "more"}));
  EXPECT_TRUE(fs::exists(libs / "more.3dshapes/C_0402.step"));
}

TEST_F(ImportProgram, FailureExitsOneWithTheReason) {
  auto command = args("R1", "R_0603", false);
  command[2] = (dir_ / "missing.kicad_sym").string();
  command.insert(command.begin(), QM_IMPORT_PROGRAM);
  auto done = platform::run_child(command, std::chrono::seconds(30));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->exit_code, 1);
  EXPECT_EQ(done->out, "");
  EXPECT_EQ(done->err, "symbol file not found: " + (dir_ / "missing.kicad_sym").string() + "\n");
  auto usage = platform::run_child({QM_IMPORT_PROGRAM, "--nope"}, std::chrono::seconds(30));
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->exit_code, 2);
}

// Inputs no import should take: each fails with its reason and writes nothing
// into the project.
TEST_F(ImportProgram, HostileInputsFailBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> spoil;
    std::string error;
  };
  const std::string huge = (dir_ / "huge.kicad_sym").string();
  const Case cases[] = {
      {"SymbolFileOverTheLimit",
       [&](std::vector<std::string>& a) {
         fs::resize_file(dir_.write("huge.kicad_sym", ""), (64u << 20) + 1);
         a[2] = huge;
       },
       huge + ": the file is larger than 64 MiB"},
      {"EndlessDevice", [](std::vector<std::string>& a) { a[6] = "/dev/zero"; }, "/dev/zero: not a regular file"},
      {"DeleteInTheFootprintName", [](std::vector<std::string>& a) { a[8] = "R\x7f"; },
       "Invalid footprint name: R\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = args("R1", "R_0603", false);
    c.spoil(a);
    auto options = parse_options(a);
    auto answer = options ? run_import_program(*options) : Result<Json>(options.error());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_FALSE(fs::exists(dir_ / "project/libs"));
    EXPECT_FALSE(fs::exists(dir_ / "project/sym-lib-table"));
  }
}

// The 3D model has the one STEP limit the fetch has too, and is copied
// without being held; a model over it costs the import only the model.
TEST_F(ImportProgram, ModelsUpToTheStepLimitAreCopiedAndLargerOnesLeftOut) {
  auto a = args("R1", "R_0603", true);
  const fs::path model = a[10];
  fs::resize_file(model, (64u << 20) + 1);  // over the limit of the text files
  Json answer = run(a);
  const fs::path libs = dir_ / "project/libs";
  EXPECT_EQ(answer["warnings"], Json::array());
  EXPECT_EQ(fs::file_size(libs / "quillmar-parts.3dshapes/R_0603.step"), (64u << 20) + 1);
  EXPECT_EQ(answer["model_file"], (libs / "quillmar-parts.3dshapes/R_0603.step").string());

  auto b = args("C1", "C_0402", true);
  fs::resize_file(b[10], (512ull << 20) + 1);  // sparse: nothing is written to disk
  answer = run(b);
  EXPECT_EQ(answer["warnings"], Json{"The 3D model was not imported: " + b[10] + ": the file is larger than 512 MiB"});
  EXPECT_EQ(answer["model_file"], nullptr);
  EXPECT_FALSE(fs::exists(libs / "quillmar-parts.3dshapes/C_0402.step"));
  const std::string footprint = read_file(libs / "quillmar-parts.pretty/C_0402.kicad_mod");
  EXPECT_EQ(footprint.find("(model"), std::string::npos);
  EXPECT_NE(read_file(libs / "quillmar-parts.kicad_sym").find("(symbol \"C1\""), std::string::npos);
  EXPECT_EQ(table_entries(dir_ / "project/fp-lib-table", "fp_lib_table"), std::vector<std::string>{"quillmar-parts"});
}

// A table that is a FIFO would hang the import while it holds the lock, and
// one linked to a device would have it lock beside the device: neither is
// read, locked beside or replaced, and the import fails at once.
TEST_F(ImportProgram, TablesThatAreNoRegularFilesFailBeforeAnyLockOrWrite) {
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // makes the project's fp-lib-table; the folder that must get no lock
  };
  const Case cases[] = {
      {"Fifo",
       [&] {
         EXPECT_EQ(::mkfifo((dir_ / "project/fp-lib-table").c_str(), 0644), 0);
         return dir_ / "project";
       }},
      {"LinkToAFifoElsewhere",
       [&] {
         dir_.mkdir("devices");
         EXPECT_EQ(::mkfifo((dir_ / "devices/fifo").c_str(), 0644), 0);
         fs::create_symlink(dir_ / "devices/fifo", dir_ / "project/fp-lib-table");
         return dir_ / "devices";
       }},
      {"LinkToADevice",
       [&] {
         std::error_code ignored;
         fs::remove("/dev/" + std::string(kFolderLockName), ignored);  // an older import's
         fs::create_symlink("/dev/zero", dir_ / "project/fp-lib-table");
         return fs::path("/dev");
       }},
  };
  const std::string sym_table = "(sym_lib_table\n  (version 7)\n)\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove(dir_ / "project/fp-lib-table", ignored);
    fs::remove_all(dir_ / "project/libs", ignored);
    fs::remove_all(dir_ / "devices", ignored);
    dir_.write("project/sym-lib-table", sym_table);
    const fs::path no_lock_in = c.make();
    auto options = parse_options(args("R1", "R_0603", true));
    ASSERT_TRUE(options);
    IN_CHILD({
      ::alarm(20);  // an import that waits ends the child, and the check fails
      auto refused = run_import_program(*options);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error(), (dir_ / "project/fp-lib-table").string() + ": not a regular file");
    });
    EXPECT_FALSE(fs::exists(no_lock_in / kFolderLockName));
    EXPECT_FALSE(fs::exists(dir_ / "project" / kFolderLockName));
    EXPECT_FALSE(fs::exists(dir_ / "project/libs"));
    EXPECT_EQ(read_file(dir_ / "project/sym-lib-table"), sym_table);
    EXPECT_TRUE(fs::is_fifo(dir_ / "project/fp-lib-table") || fs::is_character_file(dir_ / "project/fp-lib-table"));
  }
}

// A table of many thousand libraries is read and rewritten within a small
// multiple of its size (it took twenty times its size as a tree).
TEST_F(ImportProgram, LargeTablesCostAFewTimesTheirSize) {
  std::string table = "(fp_lib_table\n  (version 7)\n";
  for (int i = 0; table.size() < (8u << 20); ++i) {
    const std::string n = std::to_string(i);
    table += "  (lib (name \"Lib_" + n + "\")(type \"KiCad\")(uri \"${KICAD9_FOOTPRINT_DIR}/Lib_" + n +
             ".pretty\")(options \"\")(descr \"Library " + n + "\"))\n";
  }
  table += ")\n";
  dir_.write("project/fp-lib-table", table);
  auto options = parse_options(args("R1", "R_0603", false));
  ASSERT_TRUE(options);
  const std::uint64_t bound = 3 * table.size() + (4u << 20);
  IN_CHILD({
    Result<Json> answer = fail("not run");
    const std::uint64_t growth =
        testing_support::peak_growth_bytes([&] { answer = run_import_program(*options); });
    ASSERT_TRUE(answer.ok()) << answer.error();
    if (testing_support::measures_memory()) {
      EXPECT_LT(growth, bound) << "grew by " << growth / 1024 << " KiB for a table of " << table.size() / 1024
                               << " KiB";
    }
  });
  const std::string after = read_file(dir_ / "project/fp-lib-table");
  const std::size_t close = table.size() - 2;  // before ")\n"
  EXPECT_EQ(after.substr(0, close), table.substr(0, close)) << "every entry stays";
  EXPECT_EQ(after.substr(close),
            "  (lib (name \"quillmar-parts\")(type \"KiCad\")(uri \"${KIPRJMOD}/libs/quillmar-parts.pretty\")"
            "(options \"\")(descr \"Quillmar Parts\"))\n)\n");
}

// A library name must be text: a stray byte would go into the tables as it
// is. Refused before anything is written.
TEST_F(ImportProgram, LibraryNamesThatAreNotUtf8AreRefused) {
  run(args("R1", "R_0603", true));
  const std::string sym = read_file(dir_ / "project/sym-lib-table");
  const std::string fp = read_file(dir_ / "project/fp-lib-table");
  const auto before = testing_support::file_names_in(dir_ / "project/libs");
  auto options = parse_options(args("C1", "C_0402", true, "project", "a\xff" "b"));
  ASSERT_TRUE(options);
  auto refused = run_import_program(*options);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid library name: a\xEF\xBF\xBD" "b (not valid UTF-8)");
  EXPECT_EQ(read_file(dir_ / "project/sym-lib-table"), sym);
  EXPECT_EQ(read_file(dir_ / "project/fp-lib-table"), fp);
  EXPECT_EQ(testing_support::file_names_in(dir_ / "project/libs"), before);
}

// A name near the file-name limit still fits: the temporary files beside it
// have short names of their own.
TEST_F(ImportProgram, FootprintNameNearTheLengthLimit) {
  const std::string name(240, 'F');
  run(args("R1", name, false));
  EXPECT_TRUE(fs::exists(dir_ / "project/libs/quillmar-parts.pretty" / (name + ".kicad_mod")));
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "project")) {
    EXPECT_EQ(e.path().filename().string().rfind(".qm-", 0), std::string::npos) << e.path();
  }
}

// Real KiCad files: every original byte stays, and the result still parses.
class RealKicadFiles : public ImportProgram {
 protected:
  void SetUp() override {
    ImportProgram::SetUp();
    const char* cache = std::getenv("KICAD_CORPUS_CACHE");
    root_ = fs::path(cache ? cache : QM_SOURCE_ROOT "/.cache/kicad-corpus") / "kicad9/usr/share/kicad";
    if (!fs::exists(root_ / "template/sym-lib-table")) {
      GTEST_SKIP() << "KiCad corpus not fetched (tools/kicad-corpus/fetch.sh corpus)";
    }
  }
  fs::path root_;
};

// `merged` must be `original` with exactly one run of bytes inserted.
void expect_only_insertion(const std::string& original, const std::string& merged) {
  ASSERT_GT(merged.size(), original.size());
  std::size_t prefix = 0;
  while (prefix < original.size() && original[prefix] == merged[prefix]) ++prefix;
  std::size_t added = merged.size() - original.size();
  EXPECT_EQ(merged.substr(prefix + added), original.substr(prefix));
}

TEST_F(RealKicadFiles, MergesIntoStockTablesAndLibraries) {
  fs::copy_file(root_ / "template/sym-lib-table", dir_ / "project/sym-lib-table");
  fs::copy_file(root_ / "template/fp-lib-table", dir_ / "project/fp-lib-table");
  dir_.mkdir("project/libs");
  fs::copy_file(root_ / "symbols/Device.kicad_sym", dir_ / "project/libs/quillmar-parts.kicad_sym");
  Json answer = run(args("R_Quillmar", "R_0603", true));
  EXPECT_EQ(answer["restart_hint"], "Reopen the project in KiCad to load its new libraries");
  for (auto [original, merged] :
       {std::pair{root_ / "template/sym-lib-table", dir_ / "project/sym-lib-table"},
        std::pair{root_ / "template/fp-lib-table", dir_ / "project/fp-lib-table"},
        std::pair{root_ / "symbols/Device.kicad_sym", dir_ / "project/libs/quillmar-parts.kicad_sym"}}) {
    SCOPED_TRACE(merged.string());
    auto before = read_file(original);
    auto after = read_file(merged);
    expect_only_insertion(before, after);
    EXPECT_TRUE(parse_sexpr(after, merged.string()));
  }
  // Replacing a stock symbol touches only its block.
  auto before = read_file(dir_ / "project/libs/quillmar-parts.kicad_sym");
  Json again = run(args("R_Small", "R_0402", false));
  EXPECT_EQ(again["warnings"][0], "Replaced the existing symbol \"R_Small\" in quillmar-parts");
  auto after = read_file(dir_ / "project/libs/quillmar-parts.kicad_sym");
  auto start = before.find("\t(symbol \"R_Small\"\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(after.substr(0, start), before.substr(0, start));
  auto next = before.find("\n\t(symbol \"", start + 1);
  auto tail = before.substr(next);
  EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
}

}  // namespace
}  // namespace qm::import_tool
