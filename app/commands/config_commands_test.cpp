// The configuration commands over a state whose data folder is a scratch
// folder.
#include "app/commands/config_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/state/config_file.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class ConfigCommands : public ::testing::Test {
 protected:
  std::unique_ptr<AppState> state_with(AppConfig config) {
    return AppState::build(std::move(config), [](const fs::path&) -> Result<std::shared_ptr<PartsDb>> {
      return fail("not opened in these tests");
    });
  }
  fs::path config_file() const { return data_home_ / "quillmar-parts/config.json"; }
  std::string file_text() const { return testing_support::read_file(config_file()); }
  // Makes every later save fail: config.json becomes a folder.
  void block_saves() {
    std::error_code ec;
    fs::remove(config_file(), ec);
    fs::create_directories(config_file());
  }

  testing_support::ScratchDataHome data_home_;
};

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("/projects/p" + std::to_string(i));
  return out;
}

TEST_F(ConfigCommands, GetReturnsTheDefaultRecordCompact) {
  auto state = state_with(AppConfig{});
  auto result = get_app_config(*state);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->dump(),
            R"({"kicad_path":null,"kicad_version":null,"installed_libraries":[],"recent_projects":[],)"
            R"("auto_update_app":false,"auto_update_db":false,"library_versions":{},"installed_db":{},)"
            R"("import_link_mouser":true,"import_link_digikey":true,"import_field_lcsc":true})");
  EXPECT_FALSE(fs::exists(config_file())) << "reading writes nothing";
}

TEST_F(ConfigCommands, FifteenLoadedAreKeptUntilTheNextAdd) {
  AppConfig config;
  config.recent_projects = numbered(15);
  auto state = state_with(config);
  EXPECT_EQ((*get_app_config(*state))["recent_projects"].size(), 15u);

  ASSERT_TRUE(add_recent_project(*state, "/new"));
  std::vector<std::string> expected{"/new"};
  for (int i = 0; i < 9; ++i) expected.push_back("/projects/p" + std::to_string(i));
  EXPECT_EQ(state->config.recent_projects, expected);
  EXPECT_EQ(decode_config_file(file_text())->recent_projects, expected);
}

TEST_F(ConfigCommands, ReAddingMovesToTheFrontWithoutNormalising) {
  AppConfig config;
  config.recent_projects = {"/a", "/b", "/c", "/b"};
  auto state = state_with(config);
  ASSERT_TRUE(add_recent_project(*state, "/b"));
  EXPECT_EQ(state->config.recent_projects, (std::vector<std::string>{"/b", "/a", "/c"}));
  ASSERT_TRUE(add_recent_project(*state, "/b/"));
  ASSERT_TRUE(add_recent_project(*state, "/B"));
  EXPECT_EQ(state->config.recent_projects, (std::vector<std::string>{"/B", "/b/", "/b", "/a", "/c"}));
}

TEST_F(ConfigCommands, FailedAddKeepsTheChangeInMemory) {
  auto state = state_with(AppConfig{});
  block_saves();
  auto result = add_recent_project(*state, "/p");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
  EXPECT_EQ(state->config.recent_projects, std::vector<std::string>{"/p"});
}

TEST_F(ConfigCommands, SaveReplacesTheSettingsAndWritesTheFile) {
  auto state = state_with(AppConfig{});
  auto sent = decode_app_config(Json::parse(
      R"({"installed_libraries": [], "auto_update_app": true, "kicad_path": "/opt/kicad", "kicad_version": "9.0"})"));
  ASSERT_TRUE(sent);
  ASSERT_TRUE(save_app_config(*state, *sent));
  EXPECT_TRUE(state->config.auto_update_app);
  EXPECT_EQ(state->config.kicad_path, "/opt/kicad");
  EXPECT_EQ(file_text(), encode_config_file(state->config));
}

TEST_F(ConfigCommands, SaveWithoutRecentProjectsClearsThem) {
  AppConfig config;
  config.recent_projects = {"/a"};
  auto state = state_with(config);
  auto sent = decode_app_config(Json::parse(R"({"installed_libraries": []})"));
  ASSERT_TRUE(sent);
  ASSERT_TRUE(save_app_config(*state, *sent));
  EXPECT_TRUE(state->config.recent_projects.empty());
  EXPECT_TRUE(decode_config_file(file_text())->recent_projects.empty());
}

TEST_F(ConfigCommands, SaveKeepsTheLibrariesTheBackEndRecorded) {
  auto state = state_with(AppConfig{});
  // The page read the record, then a download finished.
  const Json page_copy = *get_app_config(*state);
  {
    std::lock_guard lock(state->config_lock);
    state->config.installed_libraries.push_back("fresh");
    state->config.library_versions["fresh"] = "2025-01-01";
    state->config.installed_db["fresh"] = InstalledDb{"3", "2025-01-01", "0003", "0.3.0"};
  }
  Json toggled = page_copy;
  toggled["auto_update_db"] = true;
  ASSERT_TRUE(save_app_config(*state, *decode_app_config(toggled)));
  EXPECT_TRUE(state->config.auto_update_db);
  EXPECT_EQ(state->config.installed_libraries, std::vector<std::string>{"fresh"});
  EXPECT_EQ(state->config.library_versions.at("fresh"), "2025-01-01");
  EXPECT_EQ(state->config.installed_db.at("fresh").schema_version, "0003");
  auto on_disk = decode_config_file(file_text());
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->installed_libraries, std::vector<std::string>{"fresh"});
}

TEST_F(ConfigCommands, FailedSaveChangesNothing) {
  AppConfig config;
  config.recent_projects = {"/kept"};
  auto state = state_with(config);
  block_saves();
  AppConfig sent;
  sent.auto_update_app = true;
  auto result = save_app_config(*state, sent);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
  EXPECT_FALSE(state->config.auto_update_app);
  EXPECT_EQ(state->config.recent_projects, std::vector<std::string>{"/kept"});
  EXPECT_TRUE(fs::is_directory(config_file()));
}

}  // namespace
}  // namespace qm
