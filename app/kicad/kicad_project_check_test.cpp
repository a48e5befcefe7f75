// The project check over small folders made for each case.
#include "app/kicad/kicad_project_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder. `json` runs the check and the conversion together, so
// comparing its text also covers member order and the null for an absent name.
class ProjectCheck : public ::testing::Test {
 protected:
  void file(const std::string& name) { dir_.write(name, "x"); }
  void folder(const std::string& name) { dir_.mkdir(name); }
  std::string json(const std::string& dir) { return kicad_project_info_to_json(check_kicad_project(dir)).dump(); }

  testing_support::TempDir dir_;
};

// The untouched defaults of `KicadProjectInfo` as JSON, expected whenever the path is no folder.
constexpr const char* kNothing = R"({"valid":false,"project_name":null,"has_sym_table":false,"has_fp_table":false})";

TEST_F(ProjectCheck, NotAFolderAnswersNothing) {
  // The file's own name would pass as a project, so only the folder check can produce the empty
  // answer here.
  file("plain.kicad_pro");
  EXPECT_EQ(json((dir_ / "plain.kicad_pro").string()), kNothing);  // a file
  EXPECT_EQ(json((dir_ / "missing").string()), kNothing);          // a missing path
  EXPECT_EQ(json(""), kNothing);                                     // an empty text
}

TEST_F(ProjectCheck, ProjectFileAndTables) {
  file("board.kicad_pro");
  file("sym-lib-table");
  file("fp-lib-table");
  EXPECT_EQ(json(dir_.path().string()),
            R"({"valid":true,"project_name":"board","has_sym_table":true,"has_fp_table":true})");
}

TEST_F(ProjectCheck, TwoProjectFilesAnswerTheFirstListed) {
  file("a.kicad_pro");
  file("b.kicad_pro");
  std::string first;
  // Listing order belongs to the file system, so the expected name is taken from a listing of the
  // same folder instead of assuming "a".
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    first = entry.path().stem().string();
    break;
  }
  auto info = check_kicad_project(dir_.path().string());
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.project_name, first);
  EXPECT_TRUE((std::set<std::string>{"a", "b"}).count(*info.project_name));
}

TEST_F(ProjectCheck, OnlyNearMissesIsNotAProjectButTablesStillCount) {
  // In turn: nothing before the dot, the wrong case, a last extension of "bak", and a different
  // extension.
  file(".kicad_pro");
  file("X.KICAD_PRO");
  file("y.kicad_pro.bak");
  file("z.kicad_prl");
  folder("sym-lib-table");  // a folder of that name counts
  EXPECT_EQ(json(dir_.path().string()),
            R"({"valid":false,"project_name":null,"has_sym_table":true,"has_fp_table":false})");
}

TEST_F(ProjectCheck, SubFolderNamedLikeAProjectCounts) {
  // Only the name is matched, so an entry's kind makes no difference.
  folder("nested.kicad_pro");
  file("fp-lib-table");
  EXPECT_EQ(json(dir_.path().string()),
            R"({"valid":true,"project_name":"nested","has_sym_table":false,"has_fp_table":true})");
}

TEST_F(ProjectCheck, NameWithDotsKeepsAllButTheEnding) {
  file("my.board.v2.kicad_pro");
  EXPECT_EQ(check_kicad_project(dir_.path().string()).project_name, "my.board.v2");
}

TEST_F(ProjectCheck, IllFormedNameBytesAreReplaced) {
  // The byte 0xFF never occurs in UTF-8, so it becomes U+FFFD, whose three bytes EF BF BD stand in
  // the expected name.
  file("bad\xff.kicad_pro");
  EXPECT_EQ(check_kicad_project(dir_.path().string()).project_name, "bad\xEF\xBF\xBD");
}

TEST_F(ProjectCheck, LinkToAFolderIsFollowed) {
  folder("real");
  file("real/p.kicad_pro");
  // The folder check resolves links, so the project inside the target is found through the link.
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  EXPECT_TRUE(check_kicad_project((dir_ / "link").string()).valid);
}

}  // namespace
}  // namespace qm
