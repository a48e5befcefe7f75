/*
 * Checks the KiCad search from its smallest rules up to a full run. Version choice and number
 * reading are tested on plain strings, the layouts on path strings, and `find_kicad_install_in` on
 * fake Windows-shaped trees in a temporary folder. The last test instead redirects the environment
 * and calls `find_kicad_install`, so it also covers the Linux layout.
 */
#include "app/kicad/kicad_install.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace qm {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

// Sets a variable, or unsets it for nullopt, and puts the former state back at scope end, telling
// unset from empty. Only the name's pointer is kept, so the name must outlive the guard, as a
// string literal does.
struct EnvGuard {
  EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied before the variable changes, since setenv and unsetenv may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// A fake Windows-shaped tree: <root>/pf/KiCad and <root>/home/AppData/Roaming/kicad/<entries>.
struct FakeTree {
  TempDir dir;
  KicadLayout layout() const {
    // With '/' as separator the Windows rules yield paths that resolve on Linux, where a backslash
    // would be an ordinary character in a name.
    return windows_kicad_layout((dir.path() / "pf").string(), (dir.path() / "home").string(), '/');
  }
  void program() const { dir.mkdir("pf/KiCad"); }
  void version(const std::string& name) const { dir.mkdir("home/AppData/Roaming/kicad/" + name); }
  void root() const { dir.mkdir("home/AppData/Roaming/kicad"); }
};

struct ChoiceCase {
  const char* name;
  std::vector<std::string> folders;
  std::optional<std::string> expected;
};

class VersionChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(VersionChoice, PicksTheLargestNumber) {
  EXPECT_EQ(choose_version(GetParam().folders), GetParam().expected);
}

// The rows fix the decimal reading: "9.10" is 9.1 and loses to "9.9", while "9.0.1" and "9.0-rc1"
// count as 0 and lose to any readable positive number.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionChoice,
    testing::Values(ChoiceCase{"TenBeatsNine", {"7.0", "8.0", "9.0", "10.0"}, "10.0"},
                    ChoiceCase{"NineNinetyNine", {"9.0", "9.99"}, "9.99"},
                    ChoiceCase{"NineTenIsNineOne", {"9.10", "9.9"}, "9.9"},
                    ChoiceCase{"UnreadableCountsAsZero", {"9.0.1", "9.0"}, "9.0"},
                    ChoiceCase{"EqualKeepListingOrder", {"9.0", "9.00"}, "9.0"},
                    ChoiceCase{"EqualKeepListingOrderReversed", {"9.00", "9.0"}, "9.00"},
                    ChoiceCase{"ReleaseCandidate", {"9.0-rc1", "8.0"}, "8.0"}, ChoiceCase{"None", {}, std::nullopt}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(VersionNumber, ReadsWholeNamesOnly) {
  EXPECT_EQ(version_number("9.0"), 9.0);
  // "9." and "9.0e1" are consumed to their last character and so count as numbers; the two names
  // below leave characters over.
  EXPECT_EQ(version_number("9."), 9.0);
  EXPECT_EQ(version_number("9.0e1"), 90.0);
  EXPECT_EQ(version_number("9.0.1"), 0.0);
  EXPECT_EQ(version_number("9.0-rc1"), 0.0);
}

TEST(FindKicadInstall, NewestVersionOnAFakeTree) {
  FakeTree tree;
  tree.program();
  for (auto v : {"7.0", "8.0", "9.0", "10.0"}) tree.version(v);
  auto found = find_kicad_install_in(tree.layout());
  ASSERT_TRUE(found);
  auto home = (tree.dir.path() / "home").string();
  EXPECT_EQ(found->path, (tree.dir.path() / "pf" / "KiCad").string());
  EXPECT_EQ(found->version, "10.0");
  EXPECT_EQ(found->config_dir, home + "/AppData/Roaming/kicad/10.0");
  // This folder was never created: the search reports where the libraries belong without checking
  // that they exist.
  EXPECT_EQ(found->lib_dir, home + "/Documents/KiCad/10.0");
}

TEST(FindKicadInstall, RejectsEntriesThatAreNotVersionFolders) {
  FakeTree tree;
  tree.program();
  tree.root();
  // Each entry breaks one rule or more: a file, a link to a folder, "9" without a dot, "kicad9.0"
  // without a leading digit, and "scripting" with neither. A single one let through would give a
  // result.
  tree.dir.write("home/AppData/Roaming/kicad/9.0", "a file, not a folder");
  tree.dir.mkdir("elsewhere/8.0");
  fs::create_directory_symlink(tree.dir / "elsewhere/8.0", tree.dir / "home/AppData/Roaming/kicad/8.0");
  for (auto name : {"9", "kicad9.0", "scripting"}) tree.version(name);
  EXPECT_EQ(find_kicad_install_in(tree.layout()), std::nullopt);
}

TEST(FindKicadInstall, NothingWithoutProgramFolderOrConfigRoot) {
  // The first tree stops at the program folder check, the second at listing the configuration
  // root.
  FakeTree no_program;
  no_program.version("9.0");
  EXPECT_EQ(find_kicad_install_in(no_program.layout()), std::nullopt);

  FakeTree no_root;
  no_root.program();
  EXPECT_EQ(find_kicad_install_in(no_root.layout()), std::nullopt);
}

TEST(WindowsLayout, PathStringsKeepTheirForwardSlashes) {
  auto layout = windows_kicad_layout(std::nullopt, "C:\\Users\\ann");
  EXPECT_EQ(layout.program_dir, "C:\\Program Files\\KiCad");
  EXPECT_EQ(layout.config_root, "C:\\Users\\ann\\AppData/Roaming/kicad");
  EXPECT_EQ(layout.lib_prefix + "9.0", "C:\\Users\\ann\\Documents/KiCad/9.0");
  EXPECT_EQ(windows_kicad_layout("D:\\Apps", "C:\\Users\\ann").program_dir, "D:\\Apps\\KiCad");
}

TEST(LinuxLayout, UsesXdgFoldersAndProgramFilesOverride) {
  TempDir dir;
  // The guards are declared after `dir`, so they restore the environment before the folder is
  // removed. Unsetting XDG_CONFIG_HOME exercises the fallback to HOME, while XDG_DATA_HOME
  // overrides it.
  EnvGuard home("HOME", dir.path().string());
  EnvGuard config("XDG_CONFIG_HOME", std::nullopt);
  EnvGuard data("XDG_DATA_HOME", (dir.path() / "data").string());
  EnvGuard pf("ProgramFiles", (dir.path() / "pf").string());
  dir.mkdir("pf/KiCad");
  dir.mkdir(".config/kicad/9.0");
  auto found = find_kicad_install();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, (dir.path() / "pf/KiCad").string());
  EXPECT_EQ(found->config_dir, (dir.path() / ".config/kicad/9.0").string());
  EXPECT_EQ(found->lib_dir, (dir.path() / "data/kicad/9.0").string());
}

}  // namespace
}  // namespace qm
