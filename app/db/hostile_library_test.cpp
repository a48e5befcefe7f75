// Libraries that are hostile or broken rather than merely old: files that are
// not regular files, schemas whose queries never end, values too large to
// read, and search texts that would keep the full-text index busy for
// minutes. Each must end quickly with a message, never hang or exhaust memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/common/limits.h"
#include "app/db/open_parts_db.h"
#include "app/db/part.h"
#include "app/db/search.h"
#include "app/db/test_library.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::generated;
using testing_support::run_sql;
using testing_support::TempDir;

class NotARegularFile : public testing::TestWithParam<const char*> {};

TEST_P(NotARegularFile, IsRefusedWithoutBlocking) {
  TempDir dir;
  const fs::path path = dir / "lib.sqlite3";
  const std::string kind = GetParam();
  if (kind == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  if (kind == "folder") fs::create_directory(path);
  if (kind == "device") fs::create_symlink("/dev/zero", path);
  auto db = open_parts_db(path);  // a FIFO would block here for ever
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error(), "Failed to open database: not a regular file: " + path.string());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, testing::Values("fifo", "folder", "device"));

TEST(StatementBudget, DefaultMessageNamesTheBudget) {
  EXPECT_EQ(budget_message(limits::kStatementBudget), "The library query took longer than 10 seconds and was stopped");
}

TEST(SearchTerms, ThousandsOfWordsAnswerLikeTheirFirstWords) {
  auto db = testing_support::open_generated();
  std::string words;
  for (int i = 0; i < 2500; ++i) words += std::string(1, static_cast<char>('a' + i % 26)) + " ";
  SearchRequest many;
  many.query = words;
  SearchRequest first;
  first.query = "a b c d e f g h i j k l m n o p q r s t u v w x y z";
  auto a = search_library(*db, many);
  auto b = search_library(*db, first);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(a->size(), b->size());
}

// One word of thousands of pieces FTS5 splits apart (found by fuzzing): it
// once became a phrase that ran for minutes.
TEST(SearchTerms, AWordOfThousandsOfPiecesAnswers) {
  auto db = testing_support::open_generated();
  SearchRequest req;
  for (int i = 0; i < 9000; ++i) req.query += "c\x8f" "0";
  auto rows = search_library(*db, req);
  EXPECT_TRUE(rows.ok()) << rows.error();
}

TEST(ValueLength, AHugeValueFailsItsCommandAndSparesTheRest) {
  TempDir dir;
  const fs::path file = dir / "huge.sqlite3";
  fs::copy_file(generated().file, file);
  const std::int64_t lcsc = generated().manifest["parts"][0]["lcsc"].get<std::int64_t>();
  const std::int64_t other = generated().manifest["parts"][1]["lcsc"].get<std::int64_t>();
  // One byte over the limit, as text of hex digits.
  run_sql(file, "UPDATE parts SET description = substr(hex(zeroblob(" +
                    std::to_string(limits::kMaxLibraryValueBytes / 2 + 1) + ")), 1, " +
                    std::to_string(limits::kMaxLibraryValueBytes + 1) + ") WHERE lcsc = " + std::to_string(lcsc));
  auto db = open_parts_db(file);
  ASSERT_TRUE(db.ok()) << db.error();

  auto huge = query_part(**db, lcsc);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "The library holds a value longer than 16 MiB, more than this app reads");
  auto fine = query_part(**db, other);
  ASSERT_TRUE(fine.ok()) << fine.error();
  EXPECT_TRUE(fine->has_value());
}

}  // namespace
}  // namespace qm
