// A library's derived search data kept beside it: a start whose kept file
// matches the library reads it and builds nothing; a stale file (the
// library replaced) and a damaged one (cut short, bytes changed, another
// version, not a kept file at all) are refused, removed and built afresh.
// Whichever way the data came, the page's answers are byte for byte those
// of the statements.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/db/derived_file.h"
#include "app/db/derived_search.h"
#include "app/db/kept_search.h"
#include "app/db/open_parts_db.h"
#include "app/db/parts_db.h"
#include "app/state/app_state.h"
#include "tests/support/debug_log.h"
#include "tests/support/page_requests.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing_support::generated;
using testing_support::page_requests;
using testing_support::reply_of;

constexpr const char* kBuilt = "derived search data built";
constexpr const char* kRead = "kept search data read";

class KeptSearch : public testing_support::DebugLogSuite {
 protected:
  void SetUp() override { install(1); }

  // The generated library of `seed` put in place as the library file, as
  // a download replaces it (a new file renamed over the old).
  void install(std::uint64_t seed) {
    const fs::path incoming = dir_.path() / "incoming.sqlite3";
    fs::copy_file(generated("0003", 5000, seed).file, incoming, fs::copy_options::overwrite_existing);
    fs::rename(incoming, library_);
  }

  std::shared_ptr<PartsDb> open() {
    auto db = open_parts_db(library_);
    if (!db) throw std::runtime_error(db.error().message);
    return *db;
  }

  // A library as start-up leaves it, and what that logged.
  std::pair<std::shared_ptr<PartsDb>, std::string> start() {
    auto db = open();
    const std::string log = captured([&] { prepare_library_search(*db, library_); });
    return {db, log};
  }

  // The page's requests answered from `db` against the bare statements.
  void expect_answers_of_the_statements(const std::shared_ptr<PartsDb>& db) {
    ASSERT_NE(db->derived(), nullptr);
    AppState bare, served;
    bare.libraries["a"] = open();
    served.libraries["a"] = db;
    for (const auto& r : page_requests()) {
      bare.libraries["a"]->answers().clear();
      db->answers().clear();
      EXPECT_EQ(reply_of(r, served), reply_of(r, bare)) << r.name;
    }
  }

  std::string kept_bytes() const {
    std::ifstream in(kept_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing_support::TempDir dir_;
  fs::path library_ = dir_.path() / "lib.sqlite3";
  fs::path kept_ = kept_search_path(library_);
};

TEST_F(KeptSearch, AStartWithAMatchingFileReadsItInsteadOfBuilding) {
  auto [first, built] = start();
  EXPECT_NE(built.find(kBuilt), std::string::npos) << built;
  ASSERT_TRUE(fs::exists(kept_));
  EXPECT_TRUE(kept_search_matches(library_));
  const std::string written = kept_bytes();

  auto [second, log] = start();
  EXPECT_NE(log.find(kRead), std::string::npos) << log;
  EXPECT_EQ(log.find(kBuilt), std::string::npos) << log;
  EXPECT_EQ(kept_bytes(), written) << "a file read is not written again";
  // What was read is what was built: written again, it gives the same bytes.
  const fs::path again = dir_.path() / "again.search";
  ASSERT_TRUE(write_derived_file(again, *library_identity(library_), second->derived()->data()).ok());
  std::ifstream in(again, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == written);
  expect_answers_of_the_statements(second);
}

TEST_F(KeptSearch, AReplacedLibraryMakesItsFileStaleAndItIsBuiltAgain) {
  (void)start();
  install(2);
  EXPECT_FALSE(kept_search_matches(library_));
  auto [db, log] = start();
  EXPECT_NE(log.find("kept search data not used"), std::string::npos) << log;
  EXPECT_NE(log.find("made for another library file"), std::string::npos) << log;
  EXPECT_NE(log.find(kBuilt), std::string::npos) << log;
  EXPECT_TRUE(kept_search_matches(library_)) << "kept again for the new file";
  expect_answers_of_the_statements(db);
}

TEST_F(KeptSearch, ALibraryRemovedTakesItsFileWithIt) {
  (void)start();
  remove_kept_search(library_);
  EXPECT_FALSE(fs::exists(kept_));
  remove_kept_search(library_);  // none there: nothing to do
}

// Each way a kept file can be damaged, applied to a file just written.
struct Damage {
  const char* name;
  void (*apply)(const fs::path& file, std::string& bytes);
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

void flip(std::string& bytes, std::size_t at) { bytes[at] = static_cast<char>(bytes[at] ^ 0x10); }

const Damage kDamages[] = {
    {"empty", [](const fs::path&, std::string& b) { b.clear(); }},
    {"cut within its header", [](const fs::path&, std::string& b) { b.resize(40); }},
    {"cut midway", [](const fs::path&, std::string& b) { b.resize(b.size() / 2); }},
    {"cut by one byte", [](const fs::path&, std::string& b) { b.pop_back(); }},
    {"one byte longer", [](const fs::path&, std::string& b) { b.push_back('\0'); }},
    {"another container version", [](const fs::path&, std::string& b) { flip(b, 8); }},
    {"a byte of the library identity changed", [](const fs::path&, std::string& b) { flip(b, 30); }},
    {"a byte changed early in the data", [](const fs::path&, std::string& b) { flip(b, 200); }},
    {"a byte changed midway", [](const fs::path&, std::string& b) { flip(b, b.size() / 2); }},
    {"a byte changed in the directory", [](const fs::path&, std::string& b) { flip(b, b.size() - 12); }},
    {"not a kept file", [](const fs::path&, std::string& b) { b = "SQLite format 3\n" + std::string(4000, 'x'); }},
};

class DamagedKeptFile : public KeptSearch, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedKeptFile, IsNeverReadButRemovedAndBuiltAgain) {
  (void)start();
  std::string bytes = kept_bytes();
  GetParam().apply(kept_, bytes);
  // Written in place, as damage on disk would leave it (identity unchanged).
  testing_support::write_file(kept_, bytes);

  auto db = open();
  std::string log = captured([&] { EXPECT_FALSE(load_kept_search(*db, library_)); });
  EXPECT_NE(log.find("kept search data not used"), std::string::npos) << log;
  EXPECT_EQ(db->derived(), nullptr);
  EXPECT_FALSE(fs::exists(kept_)) << "a refused file is removed";

  log = captured([&] { prepare_library_search(*db, library_); });
  EXPECT_NE(log.find(kBuilt), std::string::npos) << log;
  EXPECT_TRUE(kept_search_matches(library_));
  expect_answers_of_the_statements(db);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedKeptFile, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

// A search that arrives while the kept file is being read waits for it.
TEST_F(KeptSearch, RequestsWaitForTheReadOfAnExpectedFile) {
  (void)start();
  auto db = open();
  db->expect_derived();
  std::shared_ptr<const DerivedSearch> seen;
  std::thread request([&] { seen = db->derived(); });
  EXPECT_TRUE(load_kept_search(*db, library_));
  request.join();
  EXPECT_NE(seen, nullptr);
}

}  // namespace
}  // namespace qm
