// Installed libraries that cannot be read, as start-up finds them: the
// status says so and why, a search or lookup that names one fails with a
// message naming it, one over every library answers from the others, and
// the damaged file and the configuration are left exactly as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/commands/library_commands.h"
#include "app/commands/search_commands.h"
#include "app/db/open_parts_db.h"
#include "app/state/config_file.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::answered;
using testing_support::generated;
using testing_support::run_sql;
using testing_support::ScratchDataHome;

// A FIFO's "bytes" are its kind: reading it would wait for a writer.
std::string bytes_of(const fs::path& file) {
  if (fs::is_fifo(file)) return "<fifo>";
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Ways a library file is damaged, each applied to a copy of a good one.
struct Damage {
  const char* name;
  void (*apply)(const fs::path& file);
  const char* reason;  // what the status's reason holds
};

const Damage kDamages[] = {
    {"RandomBytes",
     [](const fs::path& file) {
       std::mt19937 random(7);
       std::string noise(256 * 1024, '\0');
       for (auto& c : noise) c = static_cast<char>(random());
       write_bytes(file, noise);
     },
     "file is not a database"},
    {"CutShort", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) * 2 / 5); },
     "the file is cut short: it holds "},
    {"FullTextBlocksZeroed",
     [](const fs::path& file) { run_sql(file, "UPDATE parts_fts_data SET block = zeroblob(length(block)) WHERE id > 10;"); },
     "its full-text index"},
    {"FullTextLostRows",
     [](const fs::path& file) {
       run_sql(file, "DELETE FROM parts_fts_content WHERE id IN (SELECT id FROM parts_fts_content LIMIT 300);");
     },
     "its full-text index is damaged: it indexes 3000 rows of 2700"},
    // Opened, a FIFO would hold the start until some writer came.
    {"AFifoInItsPlace",
     [](const fs::path& file) {
       fs::remove(file);
       ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
     },
     "it is not a regular file"},
    // Every search that read it would run until the statement budget.
    {"CategoriesAnEndlessView",
     [](const fs::path& file) {
       run_sql(file, "DROP TABLE categories; CREATE VIEW categories AS WITH RECURSIVE r(x) AS "
                     "(SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS id, 'a' AS category, 'b' AS subcategory "
                     "FROM r WHERE x < 0;");
     },
     "categories is a view, not a table"},
    {"ManufacturersAView",
     [](const fs::path& file) {
       run_sql(file, "ALTER TABLE manufacturers RENAME TO makers; CREATE VIEW manufacturers AS SELECT * FROM makers;");
     },
     "manufacturers is a view, not a table"},
    {"SchemaVersionTheNumber9",
     [](const fs::path& file) {
       run_sql(file, "DROP TABLE meta; CREATE TABLE meta (key TEXT, value); INSERT INTO meta VALUES ('schema_version', 9);");
     },
     "This parts library uses schema version 9, but this app supports 0003."},
};

class DamagedAtStart : public testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    for (const char* key : {"bad", "good"}) {
      fs::copy_file(generated("0003", 3000, 1).file, app_data_dir() / (std::string(key) + ".sqlite3"));
    }
    GetParam().apply(bad_file());
    AppConfig config;
    config.installed_libraries = {"bad", "good"};
    ASSERT_TRUE(save_config(config).ok());
    damaged_bytes_ = bytes_of(bad_file());
    config_bytes_ = bytes_of(app_data_dir() / "config.json");
  }

  fs::path bad_file() const { return app_data_dir() / "bad.sqlite3"; }

  // Start-up as the application runs it: load, then the background checks.
  // A start that waited on the file would end the test with SIGALRM.
  std::unique_ptr<AppState> start() {
    ::alarm(300);
    auto state = AppState::load();
    state->warm_up_libraries();
    state->check_libraries();
    ::alarm(0);
    return state;
  }

  ScratchDataHome home_;
  std::string damaged_bytes_, config_bytes_;
};

constexpr std::string_view kNamesBad = "The parts library bad cannot be read (";

TEST_P(DamagedAtStart, IsReportedAndLeftOutNeverSearchedAsEmpty) {
  auto state = start();

  auto status = get_library_status(*state, "bad");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE((*status)["installed"].get<bool>());
  ASSERT_TRUE(status->contains("damaged")) << status->dump();
  EXPECT_NE((*status)["damaged"].get<std::string>().find(GetParam().reason), std::string::npos) << status->dump();
  auto healthy = get_library_status(*state, "good");
  ASSERT_TRUE(healthy.ok());
  EXPECT_FALSE(healthy->contains("damaged")) << healthy->dump();

  // Named, it fails with a message naming it.
  SearchPartsArgs named{.query = "resistor", .library = std::string("bad")};
  auto search = search_parts(*state, named);
  ASSERT_FALSE(search.ok());
  EXPECT_TRUE(search.error().message.starts_with(kNamesBad)) << search.error();
  EXPECT_NE(search.error().message.find("; delete it or download it again in Settings"), std::string::npos);
  const auto lcsc = generated("0003", 3000, 1).manifest["parts"][0]["lcsc"].get<std::int64_t>();
  auto part = get_part(*state, lcsc, std::string("bad"));
  ASSERT_FALSE(part.ok());
  EXPECT_TRUE(part.error().message.starts_with(kNamesBad)) << part.error();
  auto counted = get_categories(*state, std::string("bad"), std::string("resistor"), {});
  ASSERT_FALSE(counted.ok());
  EXPECT_TRUE(counted.error().message.starts_with(kNamesBad)) << counted.error();

  // Over every library the others answer, exactly as they do alone.
  SearchPartsArgs all{.query = "resistor", .limit = 500};
  SearchPartsArgs good_only = all;
  good_only.library = "good";
  auto from_all = search_parts(*state, all);
  auto from_good = search_parts(*state, good_only);
  ASSERT_TRUE(from_all.ok()) << from_all.error();
  ASSERT_TRUE(from_good.ok()) << from_good.error();
  EXPECT_GT(answered(*from_good).size(), 0u);
  EXPECT_EQ(answered(*from_all), answered(*from_good));
  auto all_counts = get_categories(*state, std::nullopt, std::string("resistor"), {});
  auto good_counts = get_categories(*state, std::string("good"), std::string("resistor"), {});
  ASSERT_TRUE(all_counts.ok()) << all_counts.error();
  ASSERT_TRUE(good_counts.ok());
  EXPECT_EQ(answered(*all_counts), answered(*good_counts));
  auto found = get_part(*state, lcsc, std::nullopt);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(answered(*found)["lcsc"], lcsc);
  // A part no readable library has might be in the damaged one: not null.
  auto missing = get_part(*state, 999'999'999, std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message.starts_with(kNamesBad)) << missing.error();

  // Alone, the damaged library fails every search rather than answer [].
  state->remove_library("good").reset();
  auto alone = search_parts(*state, all);
  ASSERT_FALSE(alone.ok());
  EXPECT_TRUE(alone.error().message.starts_with(kNamesBad)) << alone.error();

  // Nothing was written: the damaged file, the record and the folder.
  state.reset();
  EXPECT_EQ(bytes_of(bad_file()), damaged_bytes_);
  EXPECT_EQ(bytes_of(app_data_dir() / "config.json"), config_bytes_);
  // No side file either: installed libraries are read as files that never change.
  for (const auto& entry : fs::directory_iterator(app_data_dir())) {
    const std::string name = entry.path().filename().string();
    // The good library's search data is kept beside it; none for the bad one.
    EXPECT_TRUE(name == "config.json" || name == "bad.sqlite3" || name == "good.sqlite3" || name == "good.search")
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedAtStart, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Deleting a damaged library takes its damage with it; a download of the
// key would start afresh.
TEST_P(DamagedAtStart, DeleteTakesTheDamageWithIt) {
  auto state = start();
  ASSERT_TRUE(delete_library(*state, "bad").ok());
  auto status = get_library_status(*state, "bad");
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE((*status)["installed"].get<bool>());
  EXPECT_FALSE(status->contains("damaged")) << status->dump();
  EXPECT_FALSE(fs::exists(bad_file()));
  auto search = search_parts(*state, SearchPartsArgs{.query = "resistor"});
  ASSERT_TRUE(search.ok()) << search.error();
  EXPECT_GT(answered(*search).size(), 0u);
}

// A lookup whose statement is stopped by the time budget fails with the
// budget's message: null would say that no library has the part.
TEST(PartLookup, StoppedByTheBudgetFailsInsteadOfAnsweringNull) {
  testing_support::TempDir dir;
  const fs::path file = dir / "endless.sqlite3";
  fs::copy_file(generated("0003", 3000, 1).file, file);
  run_sql(file, "DROP TABLE categories; CREATE VIEW categories AS "
                "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                "SELECT x AS id, 'a' AS category, 'b' AS subcategory FROM r WHERE x < 0");
  auto db = open_parts_db(file);
  ASSERT_TRUE(db.ok()) << db.error();
  (*db)->connection.limit_statement_time(300ms);
  AppState state;
  state.libraries["slow"] = *db;
  const auto lcsc = generated("0003", 3000, 1).manifest["parts"][0]["lcsc"].get<std::int64_t>();
  for (const OptionalText& library : {OptionalText{}, OptionalText{"slow"}}) {
    auto part = get_part(state, lcsc, library);
    ASSERT_FALSE(part.ok()) << library.value_or("(all)") << " answered " << part->dump();
    EXPECT_EQ(part.error(), "The library query took longer than 0.3 seconds and was stopped");
  }
}

}  // namespace
}  // namespace qm
