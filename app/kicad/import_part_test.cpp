/*
 * Runs run_import end to end with shell scripts as the import program, and checks the answer, the
 * arguments the script received and what is left on disk. The fixture's lambdas read its fields
 * when they are called, so a test steers KiCad and the model by setting kicad_, model_ and
 * model_error_ before the run, while fetched_ and the argv file record what the import did. A
 * script is installed with program() first; the test of a missing program leaves that step out.
 * Tests of refusals take the absence of argv as proof that nothing was run.
 */
#include "app/kicad/import_part.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::TempDir;
namespace fs = std::filesystem;

// An application folder holding a fake import program, a fake KiCad and a
// project folder, all under one temporary folder.
class ImportFixture : public testing::Test {
 protected:
  void SetUp() override {
    // These three folders exist before a run; project/libs and the KiCad library folder do not, so
    // a test can tell whether the import made them.
    dir_.mkdir("app");
    dir_.mkdir("tmp");
    dir_.mkdir("project");
    env_.find_kicad = [this]() -> std::optional<KicadInstall> {
      if (!kicad_) return std::nullopt;
      return KicadInstall{"/kicad", "9.0", (dir_ / "config/9.0").string(), (dir_ / "libs/9.0").string()};
    };
    env_.fetch_model = [this](std::int64_t lcsc) -> Result<std::optional<std::string>> {
      fetched_.push_back(lcsc);
      if (model_error_) return fail("step fetch failed: HTTP 500 Internal Server Error");
      return model_;
    };
    env_.executable_path = [this]() -> Result<fs::path> { return dir_ / "app/quillmar-parts"; };
    env_.temp_root = dir_ / "tmp";
    // Well under the 120 s default, so a script that hangs ends its test sooner.
    env_.time_limit = 20s;
  }

  // Installs an import program that records its arguments, one per line,
  // then runs `body`.
  void program(const std::string& body) {
    // The redirection truncates argv, so it holds the last run only, and the file appears even
    // when there are no arguments. The path stands in single quotes in the script, so it must not
    // contain one itself.
    auto path = dir_.write("app/quillmar-import", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                      (dir_ / "argv").string() + "'\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
  }

  // A request that passes the checks as it stands; each test changes only the member it is about.
  // The project folder is filled in for the global scope too.
  ImportRequest request(ImportScope scope = ImportScope::project) {
    return ImportRequest{.lcsc_id = "C2040",
                         .scope = scope,
                         .project_dir = (dir_ / "project").string(),
                         .symbol_text = "(kicad_symbol_lib)\n",
                         .symbol_name = "R1",
                         .footprint_text = "(footprint)\n",
                         .footprint_name = "R_0603",
                         .has_model = false};
  }

  // Index 0 here is the script's $1. An argument with a line break would come back as two entries,
  // and a missing file gives an empty list.
  std::vector<std::string> argv() {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "argv");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // True once the import's private folder has been removed; asked after failures as well as
  // successes, since each way out must clean up.
  bool temp_is_empty() { return fs::is_empty(dir_ / "tmp"); }

  TempDir dir_;
  ImportEnvironment env_;
  // When false, find_kicad reports that there is no installation.
  bool kicad_ = true;
  // Empty means that the fetch worked but the part has no model, which is a different case from
  // model_error_.
  std::optional<std::string> model_ = std::string("ISO-10303-21;");
  bool model_error_ = false;
  // The numbers passed to fetch_model, in call order; stays empty when the import never asks.
  std::vector<std::int64_t> fetched_;
};

TEST_F(ImportFixture, ProjectScopeCommandLineWithModel) {
  // $3 is the symbol file, after --from-files and --symbol-file. The script copies it out because
  // the private folder is gone by the time run_import returns.
  program("cat \"$3\" > '" + (dir_ / "seen-symbol").string() + "'; echo '{\"symbol\":\"R1\",\"footprint\":\"R_0603\"}'");
  auto r = request();
  r.has_model = true;
  auto result = run_import(r, env_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->message, "Imported C2040 \xE2\x80\x94 symbol: R1, footprint: R_0603");
  EXPECT_EQ(fetched_, std::vector<std::int64_t>{2040});
  auto args = argv();
  // One lone flag and nine pairs of option and value: 1 + 2 * 9 = 19.
  ASSERT_EQ(args.size(), 19u);
  // The folder's name differs from run to run, so it is read back from the symbol path and then
  // used to build the expected arguments.
  auto temp = fs::path(args[2]).parent_path();
  EXPECT_EQ(temp.parent_path(), dir_ / "tmp");
  EXPECT_EQ(temp.filename().string().substr(0, 4), ".tmp");
  // ".tmp" and six more characters; the cleanup of left-over folders recognises this form, so the
  // two have to agree.
  EXPECT_EQ(temp.filename().string().size(), 10u);
  std::vector<std::string> expected = {"--from-files",
                                       "--symbol-file",
                                       (temp / "symbol.kicad_sym").string(),
                                       "--symbol-name",
                                       "R1",
                                       "--footprint-file",
                                       (temp / "footprint.kicad_mod").string(),
                                       "--footprint-name",
                                       "R_0603",
                                       "--model-file",
                                       (temp / "model.step").string(),
                                       "--output-dir",
                                       (dir_ / "project/libs").string(),
                                       "--lib-name",
                                       "quillmar-parts",
                                       "--scope",
                                       "project",
                                       "--project-dir",
                                       (dir_ / "project").string()};
  EXPECT_EQ(args, expected);
  EXPECT_EQ(read_file(dir_ / "seen-symbol"), "(kicad_symbol_lib)\n");
  // The footprint folder is made by run_import itself: this script creates no folders.
  EXPECT_TRUE(fs::is_directory(dir_ / "project/libs/quillmar-parts.pretty"));
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ImportFixture, GlobalScopeWithoutModel) {
  program("echo '{}'");
  auto result = run_import(request(ImportScope::global), env_);
  ASSERT_TRUE(result) << result.error();
  auto args = argv();
  // Two fewer than with a model, as --model-file and its path are left out. That puts --output-dir
  // at 1 + 2 * 4 = 9, and the last pair names the KiCad configuration folder in place of the
  // project.
  ASSERT_EQ(args.size(), 17u);
  EXPECT_EQ(args[9], "--output-dir");
  EXPECT_EQ(args[10], (dir_ / "libs/9.0/quillmar-parts").string());
  EXPECT_EQ(args[15], "--kicad-config-dir");
  EXPECT_EQ(args[16], (dir_ / "config/9.0").string());
  EXPECT_TRUE(fetched_.empty());
}

// Two ways to end up without a model: an id that gives no number, where fetch_model is not called
// at all, and a fetch that brings nothing. The import succeeds in each case.
TEST_F(ImportFixture, ModelProblemsLeaveTheModelOut) {
  program("echo '{}'");
  struct Case {
    std::string lcsc;
    bool error;
    bool none;
    std::vector<std::int64_t> fetched;
  };
  // "C" has no digits and "C12x" has a stray letter, so neither is fetched. " c77 " is trimmed and
  // asks for 77, which fails; "CC12" loses both letters and asks for 12, which has no model.
  for (const Case& c : {Case{"C", false, false, {}}, Case{"C12x", false, false, {}}, Case{" c77 ", true, false, {77}},
                        Case{"CC12", false, true, {12}}}) {
    fetched_.clear();
    model_error_ = c.error;
    model_ = c.none ? std::nullopt : std::optional<std::string>("ISO-10303-21;");
    auto r = request();
    r.lcsc_id = c.lcsc;
    r.has_model = true;
    auto result = run_import(r, env_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->success) << c.lcsc;
    EXPECT_EQ(fetched_, c.fetched) << c.lcsc;
    auto args = argv();
    // The option itself must be missing, not just its value, or the program would look for a file
    // that was never written.
    EXPECT_EQ(std::count(args.begin(), args.end(), "--model-file"), 0) << c.lcsc;
  }
}

// The user asked for the model: a fetch that failed (a model over the STEP
// limit, say) is said in the answer, and the part is imported without it.
TEST_F(ImportFixture, AModelThatCouldNotBeFetchedIsNamedInTheAnswer) {
  // The script gives a warning of its own, to fix the order: the program's warnings first, the one
  // about the model last.
  program(R"(echo '{"symbol":"R1","footprint":"R_0603","warnings":["w"]}')");
  model_error_ = true;
  auto r = request();
  r.has_model = true;
  auto result = run_import(r, env_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->message,
            "Imported C2040 \xE2\x80\x94 symbol: R1, footprint: R_0603\nWarning: w\n"
            "Warning: The 3D model was not imported: step fetch failed: HTTP 500 Internal Server Error");
  auto args = argv();
  EXPECT_EQ(std::count(args.begin(), args.end(), "--model-file"), 0);
}

// Imports killed midway leave their folders in the temporary folder; the
// next import removes exactly those, never another program's folder of the
// same name form or one a running import holds.
TEST_F(ImportFixture, FoldersOfKilledImportsGoAtTheNextImport) {
  const fs::path tmp = dir_ / "tmp";
  // A real kill: an import in a child process, killed while its program runs.
  program("echo $$ > '" + (dir_ / "pid").string() + "'; exec sleep 30");
  // The import needs a process of its own, because SIGKILL must strike it before any of its
  // cleanup can run.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto r = request();
    r.has_model = true;
    (void)run_import(r, env_);
    ::_exit(0);
  }
  // Waits up to 400 * 25 ms = 10 s for the script to write its pid. Once it has, the part's files
  // are already in the private folder, so the kill leaves a full folder behind.
  for (int i = 0; i < 400 && read_file(dir_ / "pid").empty(); ++i) std::this_thread::sleep_for(25ms);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Killing the child gives it no chance to stop the program. The script's exec keeps the shell's
  // pid, so this number names the sleep itself, which is killed separately.
  const std::string program_pid = read_file(dir_ / "pid");
  ASSERT_FALSE(program_pid.empty()) << "the import program never started";
  ::kill(std::stoi(program_pid), SIGKILL);
  std::vector<fs::path> killed;
  for (const auto& e : fs::directory_iterator(tmp)) killed.push_back(e.path());
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(testing_support::file_names_in(killed[0]),
            (std::set<std::string>{"footprint.kicad_mod", "model.step", "symbol.kicad_sym"}));

  // Both names are ".tmp" and six letters or digits, and both folders hold nothing but file names
  // the import writes. The second has only the symbol file, like an import killed after its first
  // write.
  const std::vector<fs::path> stale = {
      dir_.write("tmp/.tmpAb12Cd/symbol.kicad_sym", "(kicad_symbol_lib)"),
      dir_.write("tmp/.tmpZZ9900/symbol.kicad_sym", "(kicad_symbol_lib)"),
  };
  dir_.write("tmp/.tmpAb12Cd/footprint.kicad_mod", "(footprint)");
  // Not ours, or not left over: each stays as it is.
  const std::vector<fs::path> kept = {
      dir_.write("tmp/.tmpOther1/symbol.kicad_sym", "x"),  // beside a file of another program
      dir_.write("tmp/.tmpOther1/notes.txt", "x"),
      dir_.write("tmp/.tmpNoSym1/model.step", "x"),       // no symbol file: not known as ours
      dir_.write("tmp/.tmpShort/symbol.kicad_sym", "x"),  // not six characters
      dir_.write("tmp/.tmp-dash1/symbol.kicad_sym", "x"), // not letters and digits
      dir_.write("elsewhere/symbol.kicad_sym", "x"),      // reached through a link
      dir_.write("tmp/.tmpHeld01/symbol.kicad_sym", "x"), // a running import's
  };
  // The link's own name has the right form and its target holds a symbol file, so only the fact
  // that it is a link keeps it. Following it would delete files outside the temporary folder.
  fs::create_symlink(dir_ / "elsewhere", tmp / ".tmpLink01");
  const fs::path owned = dir_.write("tmp/.tmpOwned1/symbol.kicad_sym", "x");  // another user's
  // Giving a folder away usually needs root. Where chown fails the folder still belongs to this
  // user and may rightly be removed, so the check at the end is made only if it worked.
  const bool chowned = ::chown((tmp / ".tmpOwned1").c_str(), 4242, 4242) == 0;
  // A running import is known by a lock on the folder itself. An flock lock belongs to the open
  // file description, so it also blocks a second open in this same process, and the test can play
  // the other import. O_CLOEXEC keeps the script from inheriting the descriptor and with it the
  // lock.
  const int held = ::open((tmp / ".tmpHeld01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  program(R"(echo '{"symbol":"R1","footprint":"R_0603"}')");
  auto result = run_import(request(), env_);
  ::close(held);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->success);
  // The really killed import is checked apart from the made-up folders, so the cleanup is proven
  // on what an import truly leaves.
  EXPECT_FALSE(fs::exists(killed[0]));
  for (const auto& file : stale) EXPECT_FALSE(fs::exists(file.parent_path())) << file;
  for (const auto& file : kept) EXPECT_EQ(read_file(file), "x") << file;
  EXPECT_TRUE(fs::is_symlink(tmp / ".tmpLink01"));
  if (chowned) {
    EXPECT_EQ(read_file(owned), "x");
  }
}

TEST_F(ImportFixture, AnswerWithHintAndWarnings) {
  // The 3 among the warnings is not a string and is dropped without spoiling the rest. The line on
  // stderr must not show up, because the exit status is zero.
  program(R"(echo '{"symbol":"R1","footprint":"R_0603","restart_hint":"Reopen the project","warnings":["a",3,"b"]}'; echo noise >&2)");
  auto result = run_import(request(), env_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->message,
            "Imported C2040 \xE2\x80\x94 symbol: R1, footprint: R_0603\nReopen the project\nWarning: a\nWarning: b");
}

TEST_F(ImportFixture, NonZeroExitIsAFailedAnswer) {
  // One line break on stderr already counts as output: it wins over stdout and is passed on
  // untrimmed, hence the message that ends in a bare newline.
  program("echo 'on stdout'; printf '\\n' >&2; exit 3");
  auto result = run_import(request(), env_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->message, "Import failed: \n");

  // With stderr empty, stdout supplies the reason.
  program("echo 'only stdout'; exit 1");
  result = run_import(request(), env_);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->message, "Import failed: only stdout\n");

  // The shell kills itself before it prints anything, so with both streams empty the message falls
  // back to how the process ended.
  program("kill -KILL $$");
  result = run_import(request(), env_);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->message, "Import failed: signal: 9");
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ImportFixture, TimeLimitKillsAndCleansUp) {
  // The background sleep is a second process that inherits both output streams and keeps them open
  // after the shell is gone.
  program("sleep 30 & sleep 30");
  // Far below the 30 s sleeps, so the run can only end through the limit.
  env_.time_limit = 400ms;
  auto result = run_import(request(), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Import timed out after 120s for C2040");
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ImportFixture, LargeOutputOnBothStreams) {
  // 1 MiB on each stream is more than a pipe holds by default, and stderr is filled first. A
  // reader that drained stdout to its end before touching stderr would block for ever, with the
  // script stuck in its write.
  program("head -c 1048576 /dev/zero | tr '\\0' x >&2; head -c 1048576 /dev/zero | tr '\\0' y; exit 1");
  auto result = run_import(request(), env_);
  ASSERT_TRUE(result) << result.error();
  // The size of exactly one stream: the text is not cut, and the other stream is not added.
  EXPECT_EQ(result->message.size(), std::string("Import failed: ").size() + 1048576);
}

// No script is installed. The library folders are made before the program is looked up, so they
// remain after this error, while the private folder is still removed.
TEST_F(ImportFixture, MissingProgramAfterFoldersAreMade) {
  auto result = run_import(request(ImportScope::global), env_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Import tool not found (quillmar_import.py missing)");
  EXPECT_TRUE(fs::is_directory(dir_ / "libs/9.0/quillmar-parts/quillmar-parts.pretty"));
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(ImportFixture, ChecksComeBeforeAnySideEffect) {
  program("echo '{}'");
  struct Case {
    std::function<void(ImportRequest&)> change;
    bool kicad;
    std::string error;
  };
  // "con.x" falls to its stem, "con". The blank symbol text is paired with a missing KiCad to show
  // that the content is checked first. The path with a NUL inside would look like the existing
  // project folder to a call that stops at the NUL, so it has to be refused as a whole.
  std::vector<Case> cases = {
      {[](ImportRequest& r) { r.symbol_name = "con.x"; }, true, "Invalid symbol name: con.x"},
      {[](ImportRequest& r) { r.footprint_name = "a..b"; }, true, "Invalid footprint name: a..b"},
      {[](ImportRequest& r) { r.symbol_text = "  \n"; }, false, "No symbol content to import"},
      {[](ImportRequest&) {}, false, "KiCad installation not found"},
      {[](ImportRequest& r) { r.project_dir.reset(); }, true, "Project directory required"},
      {[this](ImportRequest& r) { r.project_dir = (dir_ / "nowhere").string(); }, true,
       "Project directory does not exist"},
      {[this](ImportRequest& r) { r.project_dir = (dir_ / "project").string() + std::string("\0/x", 3); }, true,
       "Project directory does not exist"},
      {[](ImportRequest& r) { r.project_dir = "project"; }, true,
       "Project directory must be an absolute path: project"},
      {[](ImportRequest& r) { r.project_dir = ""; }, true, "Project directory does not exist"},
  };
  for (const auto& c : cases) {
    kicad_ = c.kicad;
    auto r = request();
    c.change(r);
    auto result = run_import(r, env_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // The argv file would outlast the round that made it, so a script run by any case fails the
    // test from there on.
    EXPECT_FALSE(fs::exists(dir_ / "argv"));
    EXPECT_FALSE(fs::exists(dir_ / "project/libs"));
    EXPECT_TRUE(temp_is_empty());
  }
}

// A relative folder would be found from wherever the application was
// started: refused even where it names an existing project.
TEST_F(ImportFixture, RelativeProjectFoldersAreRefused) {
  program("echo '{}'");
  // The working directory belongs to the whole process, so it is changed in a child to leave the
  // other tests alone. From dir_ all three paths lead to the real project folder, which rules out
  // a missing folder as the reason.
  IN_CHILD({
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    for (const std::string dir : {"project", "./project", "project/../project"}) {
      auto r = request();
      r.project_dir = dir;
      auto result = run_import(r, env_);
      ASSERT_FALSE(result) << dir;
      EXPECT_EQ(result.error(), "Project directory must be an absolute path: " + dir);
    }
  });
  // Files written by the child would be visible here, so the parent can check for side effects.
  EXPECT_FALSE(fs::exists(dir_ / "argv"));
  EXPECT_FALSE(fs::exists(dir_ / "project/libs"));
}

// A project from someone else may hold links where the library goes; none
// takes the library out of the chosen folder, and the program is not run.
TEST_F(ImportFixture, LibraryFoldersLinkedOutsideAreRefused) {
  program("echo '{}'");
  struct Case {
    ImportScope scope;
    std::string link;       // under dir_
    std::string leads_to;   // under dir_
    std::string chosen;     // the folder the message names
  };
  // The second link dangles: its target does not exist, and creating folders through it would make
  // one outside. In the third, project/libs is a real folder and only the footprint folder in it
  // is a link.
  const Case cases[] = {
      {ImportScope::project, "project/libs", "outside", "project"},
      {ImportScope::project, "project/libs", "outside/missing", "project"},
      {ImportScope::project, "project/libs/quillmar-parts.pretty", "outside", "project"},
      {ImportScope::global, "libs/9.0/quillmar-parts", "outside", "libs/9.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.leads_to);
    std::error_code ignored;
    // remove_all deletes a link and not what it points to. Errors are ignored because the folders
    // may not be there yet.
    fs::remove_all(dir_ / "project/libs", ignored);
    fs::remove_all(dir_ / "libs", ignored);
    fs::remove_all(dir_ / "outside", ignored);
    dir_.write("outside/victim", "precious\n");
    fs::create_directories((dir_ / c.link).parent_path());
    fs::create_symlink(dir_ / c.leads_to, dir_ / c.link);
    auto result = run_import(request(c.scope), env_);
    ASSERT_FALSE(result);
    // The message names the link, not its target, and the chosen folder it would have left.
    EXPECT_EQ(result.error(), (dir_ / c.link).string() + " is a symbolic link that leads outside " +
                                  (dir_ / c.chosen).string() + "; the import writes no library through it");
    // The victim alone remains, so nothing was created beside it, "missing" included.
    EXPECT_EQ(testing_support::file_names_in(dir_ / "outside"), std::set<std::string>{"victim"});
    EXPECT_EQ(read_file(dir_ / "outside/victim"), "precious\n");
    EXPECT_FALSE(fs::exists(dir_ / "argv"));
    EXPECT_TRUE(temp_is_empty());
  }
}

}  // namespace
}  // namespace qm
