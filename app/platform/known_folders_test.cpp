// The XDG stand-ins for the known folders, driven by the environment.
#include "app/platform/known_folders.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/scoped_env.h"

namespace qm::platform {
namespace {

using testing_support::ScopedEnv;

// In `home`, `data_home` and `tmpdir` a null pointer means the variable is unset, which differs
// from "", set but empty; in `data` and `profile` nullopt means no folder is expected.
struct FolderCase {
  const char* name;
  const char* home;
  const char* data_home;
  const char* tmpdir;
  std::optional<std::string> data;
  std::optional<std::string> profile;
  std::string temp;
};

class KnownFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KnownFolders, FollowTheEnvironment) {
  const auto& c = GetParam();
  // Set before the first call, since each function reads the environment when called.
  ScopedEnv env({{"HOME", c.home}, {"XDG_DATA_HOME", c.data_home}, {"TMPDIR", c.tmpdir}});
  // Keeps a missing folder apart from an empty path: nullopt matches only nullopt.
  auto as_text = [](const std::optional<std::filesystem::path>& p) {
    return p ? std::optional<std::string>(p->string()) : std::nullopt;
  };
  // Both data folders share one expectation, as both come from $XDG_DATA_HOME or its fallback.
  EXPECT_EQ(as_text(roaming_data_dir()), c.data);
  EXPECT_EQ(as_text(local_data_dir()), c.data);
  EXPECT_EQ(as_text(profile_dir()), c.profile);
  EXPECT_EQ(temp_dir().string(), c.temp);
}

// In RelativeDataHomeIgnored, "rel" lacks a leading slash, so the data folder falls back to
// /home/u/.local/share, and the empty TMPDIR gives /tmp.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownFolders,
    ::testing::Values(
        FolderCase{"HomeOnly", "/home/u", nullptr, nullptr, "/home/u/.local/share", "/home/u", "/tmp"},
        FolderCase{"DataHome", "/home/u", "/data", "/scratch", "/data", "/home/u", "/scratch"},
        FolderCase{"RelativeDataHomeIgnored", "/home/u", "rel", "", "/home/u/.local/share", "/home/u", "/tmp"},
        FolderCase{"Nothing", nullptr, nullptr, nullptr, std::nullopt, std::nullopt, "/tmp"},
        FolderCase{"DataHomeWithoutHome", nullptr, "/data", nullptr, "/data", std::nullopt, "/tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::platform
