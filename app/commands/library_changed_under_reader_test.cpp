// An installed library whose file is cut short, or written over in place,
// while searches and counts run on it: every call is answered, with rows or
// with a message, and the process lives on. The next start reports the cut
// file as damaged, and a reinstall (a good file renamed into place, as the
// download does) makes it searchable again.
//
// Run in a child process: on a build that read the library through a
// memory map, the first page past the new end killed the process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "app/commands/library_commands.h"
#include "app/commands/search_commands.h"
#include "app/common/json_write.h"
#include "app/state/config_file.h"
#include "tests/support/in_child.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/temp_dir.h"
#include "tools/gen-library/generator.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDataHome;
using testing_support::TempDir;

constexpr int kParts = 100'000;
constexpr int kCallers = 4;
constexpr int kCallsEach = 24;

// One of the page's calls, varied by `n` so that few answers repeat (a
// repeated one would come from the answer cache and read no page).
Result<Json> page_call(AppState& state, int n) {
  static const char* const kWords[] = {"resistor", "capacitor", "0402", "x7r", "led", "diode", "smd", "ceramic"};
  const std::string word = kWords[n % 8];
  switch (n % 4) {
    case 0: return search_parts(state, SearchPartsArgs{.query = word, .offset = (n * 37) % 2000});
    case 1: return get_categories(state, std::nullopt, word, FilterSet{.package = std::to_string(n)});
    case 2: return get_packages(state, std::nullopt, word, FilterSet{.manufacturer = std::to_string(n)});
    default: return get_manufacturers(state, std::nullopt, word, FilterSet{.category = std::to_string(n)});
  }
}

// Runs kCallers threads of kCallsEach calls; `midway` runs once a quarter of
// the calls are answered. Counts the calls answered and those that failed.
struct Tally {
  std::atomic<int> answered{0}, failed{0};
};

void run_calls(AppState& state, Tally& tally, const std::function<void()>& midway) {
  std::atomic<bool> started{false};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCallsEach; ++i) {
        auto answer = page_call(state, t * kCallsEach + i);
        if (!answer) {
          ++tally.failed;
          EXPECT_FALSE(answer.error().message.empty());
        } else {
          (void)json_value_text(*answer);
        }
        ++tally.answered;
      }
    });
  }
  while (tally.answered < kCallers * kCallsEach / 4) std::this_thread::yield();
  midway();
  for (auto& c : callers) c.join();
}

void install_from(const fs::path& source, const fs::path& dest) {
  const fs::path temporary = dest.string() + ".new";
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
  fs::rename(temporary, dest);
}

std::size_t rows_for(AppState& state, const std::string& query) {
  auto rows = search_parts(state, SearchPartsArgs{.query = query, .limit = 500});
  EXPECT_TRUE(rows.ok()) << rows.error();
  return rows.ok() ? Json::parse(json_value_text(*rows)).size() : 0;
}

// `change` alters the installed file in place while the calls run.
void expect_every_call_answered(void (*change)(const fs::path& file, const fs::path& other)) {
  IN_CHILD({
    TempDir scratch;
    ScratchDataHome home;
    gen::Options options;
    options.parts = kParts;
    options.seed = 7;
    const fs::path good = scratch / "good.sqlite3", other = scratch / "other.sqlite3";
    ASSERT_TRUE(gen::generate(options, good).ok());
    options.parts = 3000;
    options.seed = 2;
    ASSERT_TRUE(gen::generate(options, other).ok());
    const fs::path installed = app_data_dir() / "big.sqlite3";
    install_from(good, installed);
    AppConfig config;
    config.installed_libraries = {"big"};
    ASSERT_TRUE(save_config(config).ok());
    const std::string config_text = [&] {
      std::ifstream in(app_data_dir() / "config.json");
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    std::size_t expected_rows = 0;
    {
      auto state = AppState::load();
      state->warm_up_libraries();
      expected_rows = rows_for(*state, "resistor");
      ASSERT_GT(expected_rows, 0u);
      Tally tally;
      run_calls(*state, tally, [&] { change(installed, other); });
      EXPECT_EQ(tally.answered, kCallers * kCallsEach);
    }

    // The next start, then a reinstall: the library answers as before.
    {
      auto state = AppState::load();
      state->check_libraries();
      (void)search_parts(*state, SearchPartsArgs{.query = "resistor"});
    }
    install_from(good, installed);
    {
      auto state = AppState::load();
      state->check_libraries();
      auto status = get_library_status(*state, "big");
      ASSERT_TRUE(status.ok());
      EXPECT_FALSE(status->contains("damaged")) << status->dump();
      EXPECT_EQ(rows_for(*state, "resistor"), expected_rows);
    }
    std::ifstream in(app_data_dir() / "config.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), config_text);
  });
}

TEST(LibraryChangedUnderTheReader, CutShortWhileCallsRun) {
  expect_every_call_answered([](const fs::path& file, const fs::path&) {
    fs::resize_file(file, fs::file_size(file) * 3 / 10);
  });
}

TEST(LibraryChangedUnderTheReader, WrittenOverInPlaceWhileCallsRun) {
  // As `cp other.sqlite3 big.sqlite3` does: the same file, truncated and
  // written anew.
  expect_every_call_answered([](const fs::path& file, const fs::path& other) {
    fs::copy_file(other, file, fs::copy_options::overwrite_existing);
  });
}

// The -wal and -shm an older build's read-only connections left beside an
// installed library. SQLite maps a -shm, so one cut to nothing under a
// running query ended the process with SIGBUS: the libraries are read as
// files that never change, with no side file made, kept or mapped, and
// those left from before go at the start.
TEST(LibraryChangedUnderTheReader, SideFilesAreNeitherKeptNorMapped) {
  IN_CHILD({
    ScratchDataHome home;
    gen::Options options;
    options.parts = kParts;
    options.seed = 7;
    const fs::path installed = app_data_dir() / "big.sqlite3";
    ASSERT_TRUE(gen::generate(options, installed).ok());
    fs::permissions(installed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path wal = installed.string() + "-wal", shm = installed.string() + "-shm";
    {
      // As an older build's connection opened it, and left it.
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open_v2(installed.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM parts", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(raw);
    }
    ASSERT_TRUE(fs::exists(wal) && fs::exists(shm));
    AppConfig config;
    config.installed_libraries = {"big"};
    ASSERT_TRUE(save_config(config).ok());
    const std::string config_text = testing_support::read_file(app_data_dir() / "config.json");

    std::size_t expected_rows = 0;
    {
      auto state = AppState::load();
      EXPECT_FALSE(fs::exists(wal));
      EXPECT_FALSE(fs::exists(shm));
      state->warm_up_libraries();
      expected_rows = rows_for(*state, "resistor");
      ASSERT_GT(expected_rows, 0u);
      Tally tally;
      // `truncate -s 0 big.sqlite3-shm`: cut to nothing, or made empty.
      run_calls(*state, tally, [&] { std::ofstream(shm, std::ios::trunc).close(); });
      EXPECT_EQ(tally.answered, kCallers * kCallsEach);
      EXPECT_EQ(tally.failed, 0);
      EXPECT_FALSE(fs::exists(wal));
      EXPECT_EQ(rows_for(*state, "resistor"), expected_rows);
    }
    // The next start removes the side file the cut left, and reads as before.
    auto state = AppState::load();
    EXPECT_FALSE(fs::exists(shm));
    auto status = get_library_status(*state, "big");
    ASSERT_TRUE(status.ok());
    EXPECT_FALSE(status->contains("damaged")) << status->dump();
    EXPECT_EQ(rows_for(*state, "resistor"), expected_rows);
    EXPECT_EQ(testing_support::read_file(app_data_dir() / "config.json"), config_text);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_data_dir())) names.insert(entry.path().filename().string());
    // Beside the library only its kept search data, which the warm-up wrote.
    EXPECT_EQ(names, (std::set<std::string>{"big.search", "big.sqlite3", "config.json"}));
  });
}

// The next start after a cut finds the file damaged and says so, in the
// status and in the searches' message; nothing is searched as if empty.
TEST(LibraryChangedUnderTheReader, TheNextStartReportsTheCutFile) {
  ScratchDataHome home;
  gen::Options options;
  options.parts = 3000;
  ASSERT_TRUE(gen::generate(options, app_data_dir() / "big.sqlite3").ok());
  AppConfig config;
  config.installed_libraries = {"big"};
  ASSERT_TRUE(save_config(config).ok());
  fs::resize_file(app_data_dir() / "big.sqlite3", fs::file_size(app_data_dir() / "big.sqlite3") * 3 / 10);
  auto state = AppState::load();
  auto status = get_library_status(*state, "big");
  ASSERT_TRUE(status.ok());
  ASSERT_TRUE(status->contains("damaged")) << status->dump();
  EXPECT_TRUE((*status)["damaged"].get<std::string>().starts_with("the file is cut short: it holds ")) << status->dump();
  auto search = search_parts(*state, SearchPartsArgs{.query = "resistor"});
  ASSERT_FALSE(search.ok());
  EXPECT_TRUE(search.error().message.starts_with("The parts library big cannot be read (the file is cut short"))
      << search.error();
}

}  // namespace
}  // namespace qm
