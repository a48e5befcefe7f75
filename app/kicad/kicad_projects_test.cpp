/*
 * Checks the file name rule on plain strings, then the listing on small temporary folders.
 */
#include "app/kicad/kicad_projects.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_dir.h"

namespace qm {
namespace {

using testing_support::TempDir;

TEST(ProjectFileName, ExtensionMustBeExactlyKicadPro) {
  EXPECT_TRUE(is_project_file_name("board.kicad_pro"));
  EXPECT_TRUE(is_project_file_name("my.board.kicad_pro"));
  EXPECT_FALSE(is_project_file_name(".kicad_pro"));
  EXPECT_FALSE(is_project_file_name("Board.KICAD_PRO"));
  EXPECT_FALSE(is_project_file_name("board.kicad_pro.bak"));
  // Without a dot there is no extension, even though the whole name equals it.
  EXPECT_FALSE(is_project_file_name("kicad_pro"));
}

TEST(ListKicadProjects, DirectEntriesOnly) {
  TempDir dir;
  dir.write("amp.kicad_pro", "{}");
  dir.write("board.kicad_pro", "{}");
  dir.write(".kicad_pro", "{}");
  // A folder with a matching name is listed too, while "sub/inner.kicad_pro" is not, because the
  // listing does not descend.
  dir.mkdir("old.kicad_pro");
  dir.write("sub/inner.kicad_pro", "{}");
  auto found = list_kicad_projects_in(dir.path().string());
  // Listing order is unspecified, so both sides are compared in sorted order.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{(dir / "amp.kicad_pro").string(), (dir / "board.kicad_pro").string(),
                                             (dir / "old.kicad_pro").string()}));
}

TEST(ListKicadProjects, NotAFolderGivesNothing) {
  TempDir dir;
  // The name would match, but the path is a file and so has no entries to list.
  auto file = dir.write("x.kicad_pro", "{}");
  EXPECT_TRUE(list_kicad_projects_in(file.string()).empty());
  EXPECT_TRUE(list_kicad_projects_in((dir / "missing").string()).empty());
  EXPECT_TRUE(list_kicad_projects_in("").empty());
}

}  // namespace
}  // namespace qm
