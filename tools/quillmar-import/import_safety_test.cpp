// The import program against what a project from someone else or a failing
// disk may hold: symbolic links planted in the library's place, a disk that
// fills up midway, a rename that fails. Each import either completes or
// leaves every file as it was, and nothing is written outside the project.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "app/platform/os_error.h"
#include "tools/quillmar-import/import_program.h"
#include "tools/quillmar-import/import_test_support.h"
#include "tools/quillmar-import/staged_writes.h"

namespace qm::import_tool {
namespace {

// Everything under `dir`, links not followed: each path with its content,
// "<folder>" or "-> <link target>".
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    if (it->is_symlink()) {
      tree[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[rel] = "<folder>";
    } else {
      tree[rel] = read_file(it->path());
    }
  }
  return tree;
}

class ImportSafety : public ImportProgram {
 protected:
  // Runs the import; its failure's text, or "" when it succeeded.
  std::string import_failure(const std::vector<std::string>& a, const WriteContent& write = {}) {
    auto options = parse_options(a);
    EXPECT_TRUE(options) << options.error();
    if (!options) return "bad command line";
    auto answer = run_import_program(*options, write);
    return answer ? "" : answer.error().message;
  }
};

// A link planted where the library goes, and the path the refusal names.
struct PlantedLink {
  const char* name;
  const char* link;      // inside the project
  const char* leads_to;  // under dir_: "outside", "outside/victim" or a missing file
  const char* refusal;   // "file" or "folder": the wording of the message
};

void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }

class PlantedLinks : public ImportSafety, public testing::WithParamInterface<PlantedLink> {};

// The import refuses before anything is written: the outside stays byte for
// byte, the link stays a link, and the project gets no library and no table.
TEST_P(PlantedLinks, RefuseWithTheLinksNameAndWriteNothing) {
  const PlantedLink& c = GetParam();
  dir_.write("outside/victim", "precious\n");
  const fs::path link = dir_ / "project" / c.link;
  fs::create_directories(link.parent_path());
  fs::create_symlink(dir_ / c.leads_to, link);
  const auto outside = tree_of(dir_ / "outside");

  const std::string failure = import_failure(args("R1", "FPL", true));

  if (std::string(c.refusal) == "file") {
    EXPECT_EQ(failure, link.string() +
                           " is a symbolic link; the import replaces no library file through a link (remove it and "
                           "import again)");
  } else {
    EXPECT_EQ(failure, link.string() + " is a symbolic link that leads outside " + (dir_ / "project").string() +
                           "; the import writes no library through it");
  }
  EXPECT_EQ(tree_of(dir_ / "outside"), outside);
  EXPECT_TRUE(fs::is_symlink(link));
  for (const char* file : {"sym-lib-table", "fp-lib-table", "libs/quillmar-parts.kicad_sym",
                           "libs/quillmar-parts.pretty/FPL.kicad_mod"}) {
    if (dir_ / "project" / file != link) {
      EXPECT_FALSE(fs::exists(dir_ / "project" / file)) << file;
    }
  }
  EXPECT_EQ(temporary_files_under(dir_.path()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinks,
    testing::Values(PlantedLink{"Footprint", "libs/quillmar-parts.pretty/FPL.kicad_mod", "outside/victim", "file"},
                    PlantedLink{"SymbolLibrary", "libs/quillmar-parts.kicad_sym", "outside/victim", "file"},
                    PlantedLink{"Model", "libs/quillmar-parts.3dshapes/FPL.step", "outside/victim", "file"},
                    PlantedLink{"DanglingFootprint", "libs/quillmar-parts.pretty/FPL.kicad_mod", "outside/new", "file"},
                    PlantedLink{"LibsFolder", "libs", "outside", "folder"},
                    PlantedLink{"FootprintFolder", "libs/quillmar-parts.pretty", "outside", "folder"},
                    PlantedLink{"ModelFolder", "libs/quillmar-parts.3dshapes", "outside", "folder"},
                    PlantedLink{"FolderLinkedToAFile", "libs/quillmar-parts.pretty", "outside/victim", "folder"}),
    [](const testing::TestParamInfo<PlantedLink>& info) { return std::string(info.param.name); });

// A link that leads nowhere, or to a file where a folder belongs, is refused
// like one leading out; the lock file is no link to write through either.
TEST_F(ImportSafety, DanglingFolderLinksAndLinkedLockFilesAreRefused) {
  const fs::path libs = dir_ / "project/libs";
  fs::create_symlink(dir_ / "outside/not-yet", libs);
  EXPECT_EQ(import_failure(args("R1", "FPL", false)),
            libs.string() + " is a symbolic link that leads outside " + (dir_ / "project").string() +
                "; the import writes no library through it");
  EXPECT_FALSE(fs::exists(dir_ / "outside"));

  fs::remove(libs);
  dir_.mkdir("project/libs");
  fs::create_symlink(dir_ / "outside/lock", libs / ".quillmar-parts.lock");
  const std::string failure = import_failure(args("R1", "FPL", false));
  EXPECT_EQ(failure.rfind((libs / ".quillmar-parts.lock").string() + ": ", 0), 0u) << failure;
  EXPECT_FALSE(fs::exists(dir_ / "outside")) << "no lock file is made through the link";
  EXPECT_FALSE(fs::exists(libs / "quillmar-parts.kicad_sym"));
}

// Links that stay inside the project are the user's own arrangement, and a
// user's linked table keeps being followed (it stays a link).
TEST_F(ImportSafety, LinksInsideTheProjectAreFollowed) {
  dir_.mkdir("project/kicad-libs");
  fs::create_symlink("kicad-libs", dir_ / "project/libs");
  dir_.write("shared/sym-lib-table", "(sym_lib_table\n  (version 7)\n)\n");
  fs::create_symlink(dir_ / "shared/sym-lib-table", dir_ / "project/sym-lib-table");
  EXPECT_EQ(import_failure(args("R1", "R_0603", true)), "");
  EXPECT_TRUE(fs::exists(dir_ / "project/kicad-libs/quillmar-parts.pretty/R_0603.kicad_mod"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "project/sym-lib-table"));
  EXPECT_EQ(table_entries(dir_ / "shared/sym-lib-table", "sym_lib_table"), std::vector<std::string>{"quillmar-parts"});
}

// A disk that fills up while the files are written, at each of the files an
// import writes: nothing changes, and no file of the import stays behind.
struct FullDisk {
  const char* name;
  bool library_exists;  // an earlier import made the library and the tables
  const char* fails_at;  // the file name whose write meets the full disk
};

void PrintTo(const FullDisk& c, std::ostream* os) { *os << c.name; }

class FullDisks : public ImportSafety, public testing::WithParamInterface<FullDisk> {};

TEST_P(FullDisks, LeaveEveryFileAsItWas) {
  const FullDisk& c = GetParam();
  if (c.library_exists) {
    ASSERT_EQ(import_failure(args("R1", "R_0603", true)), "");
  }
  const auto before = tree_of(dir_ / "project");
  std::set<std::string> written;
  const WriteContent full_disk = [&](const fs::path& target, int fd, std::string_view data) {
    written.insert(target.filename().string());
    if (target.filename() != c.fails_at) return platform::write_fully(fd, data);
    platform::write_fully(fd, data.substr(0, data.size() / 2));
    errno = ENOSPC;
    return false;
  };

  const std::string failure = import_failure(args("C1", "C_0402", true), full_disk);

  ASSERT_TRUE(written.count(c.fails_at)) << "the import reached " << c.fails_at;
  EXPECT_NE(failure.find(std::string(c.fails_at) + ": No space left on device"), std::string::npos) << failure;
  auto after = tree_of(dir_ / "project");
  if (!c.library_exists) {
    // What stays of a first import: the folder it made and its lock files.
    EXPECT_EQ(after, (std::map<std::string, std::string>{{".quillmar-import.lock", ""},
                                                         {"libs", "<folder>"},
                                                         {"libs/.quillmar-import.lock", ""},
                                                         {"libs/.quillmar-parts.lock", ""}}));
  } else {
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Imports, FullDisks,
    testing::Values(FullDisk{"FirstImportAtTheModel", false, "C_0402.step"},
                    FullDisk{"FirstImportAtTheFootprint", false, "C_0402.kicad_mod"},
                    FullDisk{"FirstImportAtTheSymbolLibrary", false, "quillmar-parts.kicad_sym"},
                    FullDisk{"FirstImportAtTheSymbolTable", false, "sym-lib-table"},
                    FullDisk{"FirstImportAtTheFootprintTable", false, "fp-lib-table"},
                    FullDisk{"LaterImportAtTheModel", true, "C_0402.step"},
                    FullDisk{"LaterImportAtTheFootprint", true, "C_0402.kicad_mod"},
                    FullDisk{"LaterImportAtTheSymbolLibrary", true, "quillmar-parts.kicad_sym"}),
    [](const testing::TestParamInfo<FullDisk>& info) { return std::string(info.param.name); });

// A first import that fails takes the library folders it made away again,
// but only while it still holds the library's lock: a second import waiting
// on that lock, which saw the folders there, still finds them and completes.
TEST_F(ImportSafety, AFailedFirstImportLeavesTheFoldersToTheImportWaitingOnIt) {
  const auto first = args("C1", "C_0402", true);
  const auto second = args("R1", "R_0603", true);
  std::string second_failure = "not run";
  std::thread waiting;
  const WriteContent full_disk_once_the_second_waits = [&](const fs::path& target, int, std::string_view) {
    if (target.filename() == "C_0402.step" && !waiting.joinable()) {
      waiting = std::thread([&] { second_failure = import_failure(second); });
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // until it waits on the lock
    }
    errno = ENOSPC;
    return false;
  };

  EXPECT_NE(import_failure(first, full_disk_once_the_second_waits).find("No space left on device"), std::string::npos);
  ASSERT_TRUE(waiting.joinable());
  waiting.join();
  EXPECT_EQ(second_failure, "");
  EXPECT_TRUE(fs::exists(dir_ / "project/libs/quillmar-parts.pretty/R_0603.kicad_mod"));
  EXPECT_TRUE(fs::exists(dir_ / "project/libs/quillmar-parts.3dshapes/R_0603.step"));
}

// A rename that fails once the first files are in place (here a folder
// stands where the footprint goes) puts back what the earlier renames
// replaced and removes what they added.
TEST_F(ImportSafety, AFailedRenameUndoesTheEarlierOnes) {
  ASSERT_EQ(import_failure(args("R1", "R_0603", true)), "");
  const fs::path libs = dir_ / "project/libs";
  for (const char* footprint : {"R_0603", "X_1"}) {
    SCOPED_TRACE(footprint);
    const fs::path in_the_way = libs / "quillmar-parts.pretty" / (std::string(footprint) + ".kicad_mod");
    fs::remove(in_the_way);
    dir_.write(in_the_way.lexically_relative(dir_.path()).string() + "/keep", "x");
    testing_support::write_file(libs / "quillmar-parts.3dshapes/R_0603.step", "OLD MODEL\n");
    const auto before = tree_of(dir_ / "project");

    auto a = args("R2", footprint, true);
    testing_support::write_file(a[10], "NEW MODEL\n");
    EXPECT_EQ(import_failure(a), in_the_way.string() + ": " + platform::os_error_text(EISDIR));
    EXPECT_EQ(tree_of(dir_ / "project"), before);
  }
}

// Staged directly: a followed link keeps pointing at the file that gets the
// content; an unfollowed one is itself replaced, and what it named stays.
TEST_F(ImportSafety, StagedWritesFollowALinkOnlyWhenAsked) {
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "followed" : "replaced");
    const fs::path elsewhere = dir_.write("elsewhere/table", "old\n");
    const fs::path link = dir_ / "project/table";
    std::error_code ignored;
    fs::remove(link, ignored);
    fs::create_symlink(elsewhere, link);
    {
      StagedWrites writes;
      ASSERT_TRUE(writes.add(link, "new\n", follow));
      EXPECT_EQ(read_file(elsewhere), "old\n") << "nothing changes before the commit";
      ASSERT_TRUE(writes.commit());
    }
    EXPECT_EQ(fs::is_symlink(link), follow);
    EXPECT_EQ(read_file(link), "new\n");
    EXPECT_EQ(read_file(elsewhere), follow ? "new\n" : "old\n");
    EXPECT_EQ(temporary_files_under(dir_.path()), std::vector<fs::path>{});
  }
}

// A real full disk, where the test may mount one: a tmpfs with room for the
// new footprint but not for the symbol library after it.
TEST_F(ImportSafety, ARealFullDiskLeavesNoLoneFootprint) {
  const fs::path disk = dir_.mkdir("disk");
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs may be mounted here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  fs::create_directories(disk / "project");
  auto first = args("R1", "R_0603", false, "project", "quillmar-parts", "disk/project");
  ASSERT_EQ(import_failure(first), "");
  const auto before = tree_of(disk / "project");

  // Fill the disk page by page, then free one page: the footprint fits, the
  // symbol library does not.
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string page(4096, 'f');
    while (filler.write(page.data(), page.size()) && filler.flush()) {
    }
  }
  const auto pages = (fs::file_size(disk / "filler") + 4095) / 4096;
  fs::resize_file(disk / "filler", (pages - 1) * 4096);

  const std::string failure =
      import_failure(args("C1", "C_0402", false, "project", "quillmar-parts", "disk/project"));
  EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
  EXPECT_EQ(tree_of(disk / "project"), before);
}

}  // namespace
}  // namespace qm::import_tool
