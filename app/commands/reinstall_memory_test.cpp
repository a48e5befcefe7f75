// Installing one library again and again, as the page's updates do: each
// copy replaced is released whole (its connections, cached answers and
// derived search data) and its memory goes back to the system, so the
// process holds about what it held after the first install.
//
// Run in a child process: the resident size belongs to the whole process.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "app/commands/library_commands.h"
#include "app/commands/search_commands.h"
#include "app/common/json_write.h"
#include "app/state/config_file.h"
#include "tests/support/in_child.h"
#include "tests/support/library_download_test_sim.h"
#include "tests/support/peak_memory.h"
#include "tests/support/scratch_data_home.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDataHome;
using testing_support::SimServer;
using testing_support::TempDir;

constexpr int kParts = 100'000;
constexpr int kReinstalls = 30;
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kAllowedGrowth = 30 * kMiB;

// The page's first calls on a library: a few searches and their counts,
// so each copy has cached answers and busy connections to release.
void use_library(AppState& state) {
  for (const std::string word : {"resistor", "0402", "x7r", "capacitor 10k"}) {
    const Result<Json> answers[] = {search_parts(state, SearchPartsArgs{.query = word}),
                                    get_categories(state, std::nullopt, word, {}),
                                    get_packages(state, std::nullopt, word, {}),
                                    get_manufacturers(state, std::nullopt, word, {})};
    for (const auto& answer : answers) {
      ASSERT_TRUE(answer.ok()) << word << ": " << answer.error();
      (void)json_value_text(*answer);
    }
  }
}

TEST(ReinstallMemory, ThirtyReinstallsReturnToTheFirstInstallsLevel) {
  if (!testing_support::measures_memory()) GTEST_SKIP() << "sanitizer builds keep freed memory and shadow it";
  IN_CHILD({
    TempDir served;
    ASSERT_TRUE(testing_support::generate_library(served / "qm-lib.sqlite3", kParts, 1));
    ScratchDataHome home;
    SimServer sim(served.path());
    ASSERT_TRUE(sim.running());
    AppState state;
    const auto install = [&] {
      auto installed = download_library(state, sim.base_url(), "qm-lib", nullptr);
      ASSERT_TRUE(installed.ok()) << installed.error();
      use_library(state);
    };

    install();
    const std::uint64_t first = testing_support::resident_bytes();
    std::ostringstream figures;
    figures << "resident after the first install: " << first / kMiB << " MiB; after reinstalls:";
    std::uint64_t last = first;
    for (int i = 1; i <= kReinstalls; ++i) {
      install();
      last = testing_support::resident_bytes();
      if (i % 5 == 0) figures << " " << i << ": " << last / kMiB << " MiB";
    }
    std::cout << figures.str() << "\n";
    EXPECT_LE(last, first + kAllowedGrowth) << figures.str();

    // Nothing lost or left behind: one record, one library and its kept
    // search data.
    EXPECT_EQ(load_config_file().config.installed_libraries, std::vector<std::string>{"qm-lib"});
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_data_dir())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"config.json", "qm-lib.search", "qm-lib.sqlite3"}));
  });
}

}  // namespace
}  // namespace qm
