// The configuration commands over a state whose data folder is a scratch
// folder.
#include "app/commands/config_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "app/state/config_file.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Runs the configuration commands on an AppState built from a given record, with the data folder
// redirected to a scratch folder. A test typically sets up the record, calls a command, and then
// compares up to three things: the returned Result, the record in memory and the text of
// config.json. Building the state writes no file, so config.json appears only once something is
// saved. Failed writes are provoked by putting a folder in the file's place, which has to happen
// before the command under test.
class ConfigCommands : public ::testing::Test {
 protected:
  std::unique_ptr<AppState> state_with(AppConfig config) {
    // The opener for library files always fails, so a test that needs library entries writes them
    // into the record itself.
    return AppState::build(std::move(config), [](const fs::path&) -> Result<std::shared_ptr<PartsDb>> {
      return fail("not opened in these tests");
    });
  }
  fs::path config_file() const { return data_home_ / "quillmar-parts/config.json"; }
  std::string file_text() const { return testing_support::read_file(config_file()); }
  // Makes every later save fail: config.json becomes a folder.
  void block_saves() {
    std::error_code ec;
    // The file may not exist yet, and the error code keeps a failed removal from throwing.
    fs::remove(config_file(), ec);
    // Also creates the parent folders, which a test that has saved nothing may not have.
    fs::create_directories(config_file());
  }

  testing_support::ScratchDataHome data_home_;
};

// Gives /projects/p0 up to p(n-1), in order, so a test can tell which entries were cut and from
// which end.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("/projects/p" + std::to_string(i));
  return out;
}

TEST_F(ConfigCommands, GetReturnsTheDefaultRecordCompact) {
  auto state = state_with(AppConfig{});
  auto result = get_app_config(*state);
  ASSERT_TRUE(result);
  // Comparing the text rather than the parsed value also fixes the order of the members and the
  // absence of spaces.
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
  // Adding makes 16 entries and the list is cut to 10: "/new" and p0 to p8 stay, p9 to p14 drop
  // off the end.
  for (int i = 0; i < 9; ++i) expected.push_back("/projects/p" + std::to_string(i));
  EXPECT_EQ(state->config.recent_projects, expected);
  EXPECT_EQ(decode_config_file(file_text())->recent_projects, expected);
}

TEST_F(ConfigCommands, ReAddingMovesToTheFrontWithoutNormalising) {
  AppConfig config;
  config.recent_projects = {"/a", "/b", "/c", "/b"};
  auto state = state_with(config);
  ASSERT_TRUE(add_recent_project(*state, "/b"));
  // Both copies of "/b" are removed before one is put in front, so four entries become three.
  EXPECT_EQ(state->config.recent_projects, (std::vector<std::string>{"/b", "/a", "/c"}));
  ASSERT_TRUE(add_recent_project(*state, "/b/"));
  ASSERT_TRUE(add_recent_project(*state, "/B"));
  // Paths are compared byte for byte, so a trailing slash or another letter case makes a separate
  // entry.
  EXPECT_EQ(state->config.recent_projects, (std::vector<std::string>{"/B", "/b/", "/b", "/a", "/c"}));
}

TEST_F(ConfigCommands, FailedAddKeepsTheChangeInMemory) {
  auto state = state_with(AppConfig{});
  block_saves();
  auto result = add_recent_project(*state, "/p");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
  // Adding differs from saving here: the new list is kept although the write failed, and a later
  // save will write it.
  EXPECT_EQ(state->config.recent_projects, std::vector<std::string>{"/p"});
}

TEST_F(ConfigCommands, SaveReplacesTheSettingsAndWritesTheFile) {
  auto state = state_with(AppConfig{});
  // Only some members are sent; those left out take their defaults when decoded, since a save
  // replaces the settings and does not merge them.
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
  // The absent list decodes as an empty one, which the save cannot tell from a list the user
  // cleared.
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
    // The scope must end before the save below, which takes the same lock.
    std::lock_guard lock(state->config_lock);
    state->config.installed_libraries.push_back("fresh");
    state->config.library_versions["fresh"] = "2025-01-01";
    state->config.installed_db["fresh"] = InstalledDb{"3", "2025-01-01", "0003", "0.3.0"};
  }
  // This copy still lists no libraries, so a save that took it whole would erase "fresh".
  Json toggled = page_copy;
  toggled["auto_update_db"] = true;
  ASSERT_TRUE(save_app_config(*state, *decode_app_config(toggled)));
  EXPECT_TRUE(state->config.auto_update_db);
  EXPECT_EQ(state->config.installed_libraries, std::vector<std::string>{"fresh"});
  EXPECT_EQ(state->config.library_versions.at("fresh"), "2025-01-01");
  EXPECT_EQ(state->config.installed_db.at("fresh").schema_version, "0003");
  auto on_disk = decode_config_file(file_text());
  ASSERT_TRUE(on_disk);
  // The file is checked too, because the kept library fields must be merged in before the record
  // is written.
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
  // The record in memory is replaced only after the write succeeds, so the old settings and the
  // old list both remain.
  EXPECT_FALSE(state->config.auto_update_app);
  EXPECT_EQ(state->config.recent_projects, std::vector<std::string>{"/kept"});
  EXPECT_TRUE(fs::is_directory(config_file()));
}

// What a command would add past what config.json may hold is refused with a
// message, and nothing changes: neither the file nor the record in memory.
struct Outgrowing {
  const char* name;
  // Gets the state itself, so a case can grow the record before it calls the command.
  std::function<Result<Json>(AppState&)> run;
  std::string message;
};

void PrintTo(const Outgrowing& c, std::ostream* os) { *os << c.name; }

// Starts from the same recent list as the state in the test, so what the change adds is the only
// thing that can be refused.
AppConfig page_record(const std::function<void(AppConfig&)>& change) {
  AppConfig config;
  config.recent_projects = {"/kept"};
  change(config);
  return config;
}

// 4097 bytes with the slash, one more than the limit allows.
const std::string kTooLongPath = "/" + std::string(4096, 'p');

const Outgrowing kOutgrowing[] = {
    {"AddALongPath", [](AppState& s) { return add_recent_project(s, kTooLongPath); },
     "the project folder is longer than 4096 bytes"},
    {"AddToARecordAtTheCap",
     [](AppState& s) {
       // Libraries recorded since the start (no page can send these).
       for (int i = 0; i < 40'000; ++i) s.config.library_versions["library-" + std::to_string(i)] = "2025-01-01";
       // The path itself is short. The 40,000 versions take about 1.15 million bytes even without
       // spaces, over the 1,048,576 of 1 MiB, so it is the save that refuses. This error, unlike
       // other failed writes, also keeps the new path out of memory.
       return add_recent_project(s, "/new");
     },
     "settings not saved: config.json would be larger than 1 MiB"},
    {"SaveALongKicadPath",
     [](AppState& s) { return save_app_config(s, page_record([](AppConfig& c) { c.kicad_path = kTooLongPath; })); },
     "`kicad_path` is longer than 4096 bytes"},
    {"SaveALongRecentProject",
     [](AppState& s) {
       // Makes two entries, well within the count, so the length check is the one that answers.
       return save_app_config(s, page_record([](AppConfig& c) { c.recent_projects.push_back(kTooLongPath); }));
     },
     "a recent project folder is longer than 4096 bytes"},
    {"SaveElevenRecentProjects",
     [](AppState& s) { return save_app_config(s, page_record([](AppConfig& c) { c.recent_projects = numbered(11); })); },
     "`recent_projects` holds more than 10 folders"},
    {"SaveAHugeVersionText",
     [](AppState& s) {
       // The version text has no length check of its own, so it gets as far as the size limit of
       // the whole file.
       return save_app_config(s, page_record([](AppConfig& c) { c.kicad_version = std::string(2'000'000, '9'); }));
     },
     "settings not saved: config.json would be larger than 1 MiB"},
};

class ConfigCommandsOutgrowing : public ConfigCommands, public ::testing::WithParamInterface<Outgrowing> {};

TEST_P(ConfigCommandsOutgrowing, FailWithAMessageAndChangeNothing) {
  AppConfig config;
  config.recent_projects = {"/kept"};
  // Writes a real file first, so that an unchanged file can be told from one that was never there.
  ASSERT_TRUE(save_config(config));
  const std::string file_before = file_text();
  auto state = state_with(config);

  auto result = GetParam().run(*state);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().message);
  EXPECT_EQ(file_text(), file_before);
  // The list has to be checked in memory as well, since a plain write failure would have left an
  // added path there.
  EXPECT_EQ(state->config.recent_projects, std::vector<std::string>{"/kept"});
  EXPECT_EQ(state->config.kicad_path, std::nullopt);
  EXPECT_EQ(state->config.kicad_version, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(PastTheFile, ConfigCommandsOutgrowing, ::testing::ValuesIn(kOutgrowing),
                         [](const auto& info) { return std::string(info.param.name); });

// The page gives back the list it read: one loaded longer than the command
// keeps is no addition.
TEST_F(ConfigCommands, SaveKeepsALongerListItWasGiven) {
  AppConfig config;
  config.recent_projects = numbered(15);
  auto state = state_with(config);
  auto sent = decode_app_config(*get_app_config(*state));
  ASSERT_TRUE(sent);
  // Accepted because the allowed count is the larger of 10 and the 15 already in memory. With a
  // shorter list in memory the same record would be refused.
  ASSERT_TRUE(save_app_config(*state, *sent));
  EXPECT_EQ(decode_config_file(file_text())->recent_projects, numbered(15));
}

}  // namespace
}  // namespace qm
