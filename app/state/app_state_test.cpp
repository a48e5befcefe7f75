// Building the state: the retired-key migration and opening the installed
// libraries, with the warnings for those that cannot be opened.
#include "app/state/app_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>

#include "app/logging/log_setup.h"
#include "app/state/config_file.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;
using testing_support::ScratchDataHome;

// Checks how the shared state is built: a table drives migrate_config, and the LoadState tests run
// AppState::build or AppState::load over a scratch data folder. Tests of build pass an opener that
// just notes the file names it gets, so the order and number of opens can be compared without a
// real database; load has no such hook, so its tests look at the config, the log and the files.
// The log is read from standard output, so the call under test must stand between CaptureStdout
// and GetCapturedStdout.
struct MigrationCase {
  const char* name;
  std::vector<std::string> installed;
  std::vector<std::string> versions;  // keys present in library_versions and installed_db
  std::vector<std::string> expected_installed;
  std::vector<std::string> expected_versions;
};

class Migration : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(Migration, MovesTheRetiredKey) {
  const auto& c = GetParam();
  AppConfig config;
  config.installed_libraries = c.installed;
  // The values are fillers: migration is judged by which keys remain in the two maps, not by what
  // they hold.
  for (const auto& k : c.versions) {
    config.library_versions[k] = "v";
    config.installed_db[k] = InstalledDb{};
  }
  migrate_config(config);
  EXPECT_EQ(config.installed_libraries, c.expected_installed);
  // Both maps are checked for presence and for absence of these three keys. A row that expects a
  // key outside this list needs it added here, or the expectation goes unchecked.
  for (const char* k : {"qm-search", "quillmar-search", "other"}) {
    const bool expected = std::find(c.expected_versions.begin(), c.expected_versions.end(), k) != c.expected_versions.end();
    EXPECT_EQ(config.library_versions.count(k) == 1, expected) << k;
    EXPECT_EQ(config.installed_db.count(k) == 1, expected) << k;
  }
}

// RetiredThenOther shows the new key appended at the end rather than put in the old one's place,
// and that the old version entries are dropped, not carried over to the new key. NewAlreadyPresent
// removes both copies of the retired key and adds no second new one. NothingRetired and EmptyList
// keep their "qm-search" version entries, because the installed list alone decides whether
// anything happens.
INSTANTIATE_TEST_SUITE_P(
    Table, Migration,
    ::testing::Values(
        MigrationCase{"RetiredThenOther", {"qm-search", "other"}, {"qm-search", "other"}, {"other", "quillmar-search"},
                      {"other"}},
        MigrationCase{"NewAlreadyPresent", {"quillmar-search", "qm-search", "qm-search"}, {}, {"quillmar-search"}, {}},
        MigrationCase{"NothingRetired", {"other"}, {"qm-search"}, {"other"}, {"qm-search"}},
        MigrationCase{"EmptyList", {}, {"qm-search", "quillmar-search"}, {}, {"qm-search", "quillmar-search"}},
        MigrationCase{"NewVersionsKept", {"qm-search"}, {"quillmar-search"}, {"quillmar-search"}, {"quillmar-search"}},
        MigrationCase{"ExactBytesOnly", {"QM-search", "qm-search "}, {}, {"QM-search", "qm-search "}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class LoadState : public ::testing::Test {
 protected:
  // The tests compare log lines as plain text, so colour is switched off and a QM_LOG inherited
  // from the shell is dropped, both before logging starts.
  void SetUp() override {
    ::setenv("NO_COLOR", "1", 1);
    ::unsetenv("QM_LOG");
    logging::init();
  }
  // Must name the same folder as app_data_dir, or the files written here would lie where the code
  // under test does not look.
  fs::path data() const { return data_home_ / "quillmar-parts"; }
  void write_data(const std::string& name, const std::string& content) {
    data_home_.write("quillmar-parts/" + name, content);
  }
  // The content is no real database, which is enough for an opener that never reads it. Tests also
  // compare against "db" later to show that a file was left alone.
  void touch(const std::string& name) { write_data(name, "db"); }
  // A file that is gone reads as empty text, so a comparison with "db" fails for a deleted file as
  // well as for a changed one.
  std::string read_data(const std::string& name) const {
    std::ifstream in(data() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Counts opens; "bad.sqlite3" fails.
  AppState::LibraryOpener opener() {
    // The lambda keeps a pointer to the fixture, so it must not be called after the test ends.
    return [this](const fs::path& path) -> Result<std::shared_ptr<PartsDb>> {
      // Noted before the outcome is chosen, so a failing open is counted too.
      opened_.push_back(path.filename().string());
      if (path.filename() == "bad.sqlite3") return fail("file is not a database");
      // A null pointer inside a successful result: build still enters the key in libraries, which
      // is why the tests count keys and never use the library behind them.
      return std::shared_ptr<PartsDb>();
    };
  }

  // Built with the fixture object, thus before SetUp runs, so the scratch folder is in place
  // before logging starts and before a test body writes a file.
  ScratchDataHome data_home_;
  std::vector<std::string> opened_;
};

// One list covers a good key, a key without a file, a file that fails to open, a repeated key and
// a key that is no plain file name.
TEST_F(LoadState, OpensEachInstalledLibraryAndWarnsForTheRest) {
  touch("good.sqlite3");
  touch("bad.sqlite3");
  AppConfig config;
  config.installed_libraries = {"good", "missing", "bad", "good", "../escape"};
  ::testing::internal::CaptureStdout();
  // build takes the config by value, so the local one stays as it was and can serve as the
  // expected record below.
  auto state = AppState::build(config, opener());
  const std::string out = ::testing::internal::GetCapturedStdout();

  // The repeated "good" is opened a second time and ends in the same map entry. "missing" and
  // "../escape" never reach the opener: the first has no file, the second fails the key check.
  EXPECT_EQ(opened_, (std::vector<std::string>{"good.sqlite3", "bad.sqlite3", "good.sqlite3"}));
  EXPECT_EQ(state->libraries.size(), 1u);
  EXPECT_EQ(state->libraries.count("good"), 1u);
  EXPECT_EQ(state->config.installed_libraries, config.installed_libraries) << "failing keys stay in the record";
  // Neither "missing" nor "../escape" may appear here, since the comparison is with the whole map.
  EXPECT_EQ(state->unreadable_libraries, (std::unordered_map<std::string, std::string>{{"bad", "file is not a database"}}))
      << "a file that is there but does not open is reported, not forgotten";
  EXPECT_EQ(state->detail_cache.entries(), 0u);
  EXPECT_EQ(state->auth, nullptr);

  const std::string missing_path = (data() / "missing.sqlite3").string();
  EXPECT_NE(out.find("  WARN quillmar_parts_lib::state: installed library file missing library=\"missing\" path=\"" +
                     missing_path + "\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  WARN quillmar_parts_lib::state: failed to open installed library library=\"bad\" "
                     "error=file is not a database\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("failed to open installed library library=\"../escape\" error=Invalid library key: ../escape\n"),
            std::string::npos)
      << out;
  // One line for each of the three failing keys. A fourth would mean that the repeated "good" or
  // the search for unlisted files had logged something.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

TEST_F(LoadState, LoadMigratesInMemoryAndNeverWritesTheFile) {
  const std::string text = R"({"installed_libraries": ["qm-search"], "recent_projects": ["/p"]})";
  write_data("config.json", text);
  // The word struct is needed: the function stat hides the type of the same name.
  struct stat before {};
  ASSERT_EQ(::stat((data() / "config.json").c_str(), &before), 0);

  ::testing::internal::CaptureStdout();
  // No file exists for the migrated key, so the installed library is reported missing and no
  // database needs to be opened.
  auto state = AppState::load();
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(state->config.installed_libraries, std::vector<std::string>{"quillmar-search"});
  EXPECT_EQ(state->config.recent_projects, std::vector<std::string>{"/p"});
  EXPECT_TRUE(state->libraries.empty());
  // The warning names the new key, which shows that the migration ran before the libraries were
  // looked up.
  EXPECT_NE(out.find("installed library file missing library=\"quillmar-search\""), std::string::npos) << out;
  EXPECT_EQ(read_file(data() / "config.json"), text);
  struct stat now {};
  ASSERT_EQ(::stat((data() / "config.json").c_str(), &now), 0);
  // The nanoseconds catch a rewrite within the same second that put back the very same bytes,
  // which the content check above would miss.
  EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(LoadState, InvalidConfigWarnsOnceAndKeepsACopy) {
  // Sound JSON, but without the one required key, so the decoder refuses it and not the JSON
  // parser.
  write_data("config.json", "{}");
  ::testing::internal::CaptureStdout();
  auto state = AppState::load();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(state->config.installed_libraries.empty());
  EXPECT_NE(out.find("  WARN quillmar_parts_lib::state: configuration file is invalid; using defaults "
                     "reason=missing field `installed_libraries` copy=" +
                     (data() / "config.json.invalid").string() + "\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(data() / "config.json.invalid"));
}

TEST_F(LoadState, UnreadableConfigWarnsAndUsesDefaults) {
  // A folder in the file's place makes the read itself fail. There are no bytes to keep, so the
  // warning carries path and error instead of reason and copy.
  fs::create_directories(data() / "config.json");
  ::testing::internal::CaptureStdout();
  auto state = AppState::load();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // This setting is true by default, so it tells the default record from one that was merely
  // zeroed.
  EXPECT_TRUE(state->config.import_link_mouser);
  EXPECT_NE(out.find("cannot read configuration file; using defaults path=" + (data() / "config.json").string() +
                     " error=Is a directory (os error 21)\n"),
            std::string::npos)
      << out;
}

// A config.json that cannot be used must not forget the libraries whose files
// are still there: the ones that open come back, in key order. No config.json
// at all with library files beside it is a first download stopped before its
// record was saved: they come back too, and the record is saved.
TEST_F(LoadState, DamagedConfigRediscoversTheLibraryFiles) {
  constexpr const char* kLost = "configuration file lost; rediscovered installed libraries";
  constexpr const char* kRecorded = "library file missing from the configuration; recorded again";
  struct Case {
    const char* name;
    std::function<void()> damage;  // leaves config.json unusable, or missing
    std::vector<std::string> expected;
    // Compared by address further down, so a row must use kLost or kRecorded and not a literal of
    // its own.
    const char* warning;
  };
  // The cut-off text of "Invalid" names zeta alone, yet alpha is expected too: the result comes
  // from the files in the folder, not from salvaged text.
  const Case cases[] = {
      {"Invalid", [&] { write_data("config.json", "{\"installed_libraries\": [\"zeta\""); }, {"alpha", "zeta"}, kLost},
      {"NotUtf8", [&] { write_data("config.json", "\xff"); }, {"alpha", "zeta"}, kLost},
      {"Unreadable", [&] { fs::create_directories(data() / "config.json"); }, {"alpha", "zeta"}, kLost},
      {"MissingAfterAStoppedFirstDownload", [] {}, {"alpha", "zeta"}, kRecorded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, such as its unusable config.json or the copy kept beside
    // it. The last case depends on there being no config.json.
    fs::remove_all(data());
    fs::create_directories(data());
    // zeta is created before alpha, so the expected order must come from sorting. The last two
    // names do not end in ".sqlite3" and must be passed over.
    for (const char* name : {"zeta.sqlite3", "alpha.sqlite3", "bad.sqlite3", "notes.txt", "x.sqlite3-wal"}) touch(name);
    // The name fits but it is a folder, so it must not be handed to the opener.
    fs::create_directories(data() / "folder.sqlite3");
    c.damage();
    opened_.clear();
    ::testing::internal::CaptureStdout();
    LoadedConfig loaded = load_config_file();
    // For a missing config.json damaged is false, and this flag is what selects the "recorded
    // again" warning and the save.
    auto state = AppState::build(loaded.config, opener(), loaded.damaged);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(state->config.installed_libraries, c.expected);
    EXPECT_EQ(state->libraries.size(), c.expected.size());
    // bad.sqlite3 is tried like the others; its failed open is what keeps it out of the record and
    // out of the warning.
    EXPECT_EQ(opened_, (std::vector<std::string>{"alpha.sqlite3", "bad.sqlite3", "zeta.sqlite3"}));
    EXPECT_NE(out.find("  WARN quillmar_parts_lib::state: " + std::string(c.warning) + " libraries=\"alpha, zeta\"\n"),
              std::string::npos)
        << out;
    // Only a record that was read is saved again; a damaged one is left
    // for the user to look at.
    if (c.warning == kRecorded) {
      // Reads the file anew, so this proves the save and not just the state in memory.
      EXPECT_EQ(load_config_file().config.installed_libraries, c.expected);
    }
  }
}

// A library file the record does not list beside one it does: the download
// that put it there stopped before saving the record. It is recorded again,
// the record saved, and the file left exactly as it was.
TEST_F(LoadState, AnUnrecordedLibraryFileIsRecordedAgain) {
  touch("listed.sqlite3");
  touch("stopped.sqlite3");
  touch("bad.sqlite3");  // does not open: not known to be a library of ours
  // The version entry is there to show that saving the longer list keeps the rest of the record.
  write_data("config.json", "{\"installed_libraries\": [\"listed\"], \"library_versions\": {\"listed\": \"2026-01-01\"}}");
  ::testing::internal::CaptureStdout();
  LoadedConfig loaded = load_config_file();
  // With a damaged record build would take the rediscover path, and the test would no longer be
  // about an unlisted file.
  ASSERT_FALSE(loaded.damaged);
  auto state = AppState::build(loaded.config, opener(), loaded.damaged);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(state->config.installed_libraries, (std::vector<std::string>{"listed", "stopped"}));
  EXPECT_EQ(state->libraries.count("stopped"), 1u);
  EXPECT_NE(out.find("library file missing from the configuration; recorded again libraries=\"stopped\""), std::string::npos)
      << out;
  const AppConfig saved = load_config_file().config;
  EXPECT_EQ(saved.installed_libraries, (std::vector<std::string>{"listed", "stopped"}));
  EXPECT_EQ(saved.library_versions.at("listed"), "2026-01-01");
  EXPECT_EQ(read_data("bad.sqlite3"), "db");
  EXPECT_EQ(read_data("stopped.sqlite3"), "db");
}

// A library file whose name is not UTF-8 was made by no download (keys come
// as text): it is left alone with a warning, start after start, rather
// than recorded under a key no command could name.
TEST_F(LoadState, ALibraryFileNamedInAnotherEncodingIsLeftAlone) {
  // The second escape ends at the "n", which is no hex digit, so the name holds the two bytes FF
  // and FE. Neither can occur in UTF-8.
  const std::string odd = "bad\xff\xfename.sqlite3";
  touch("listed.sqlite3");
  touch(odd);
  const std::string config_text = "{\"installed_libraries\": [\"listed\"]}";
  write_data("config.json", config_text);
  // The second round would differ if the first had recorded the file or changed config.json.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    opened_.clear();
    ::testing::internal::CaptureStdout();
    LoadedConfig loaded = load_config_file();
    auto state = AppState::build(loaded.config, opener(), loaded.damaged);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened_, std::vector<std::string>{"listed.sqlite3"});
    EXPECT_EQ(state->config.installed_libraries, std::vector<std::string>{"listed"});
    EXPECT_EQ(state->libraries.size(), 1u);
    // Each of the two bad bytes is logged as U+FFFD, the bytes EF BF BD, so the log line itself
    // stays valid UTF-8.
    const std::string path = (data() / "bad\xef\xbf\xbd\xef\xbf\xbdname.sqlite3").string();
    EXPECT_NE(out.find("  WARN quillmar_parts_lib::state: library file name is not UTF-8; not recovered path=" + path +
                       "\n"),
              std::string::npos)
        << out;
    // The single line rules out a "recorded again" warning beside the expected one.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  // A save would write out every key in the fixed layout, so unchanged bytes mean that none took
  // place.
  EXPECT_EQ(read_data("config.json"), config_text);
  EXPECT_EQ(read_data(odd), "db");
}

TEST_F(LoadState, LoadRemovesWhatAStoppedRunLeftBehind) {
  // Names ending in ".tmp", ".tmp-wal" or ".tmp-shm" go, whatever stands before them.
  const std::vector<std::string> leftovers = {".qm-a1B2c3.tmp", ".qm-a1B2c3.tmp-wal", ".qm-a1B2c3.tmp-shm", "lib.tmp",
                                              "lib.tmp-wal"};
  // Near misses: a library and its WAL file, ".tmp" in the middle of a name, another ending after
  // ".tmp", and a bare ".tmp" with nothing before it.
  const std::vector<std::string> kept = {"lib.sqlite3", "lib.sqlite3-wal", "notes.tmp.txt", ".qm-a1B2c3.tmp-journal",
                                         ".tmp"};
  for (const auto& name : leftovers) touch(name);
  for (const auto& name : kept) touch(name);
  ::testing::internal::CaptureStdout();
  auto state = AppState::load();
  (void)::testing::internal::GetCapturedStdout();
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(data() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(data() / name)) << name;
}

}  // namespace
}  // namespace qm
