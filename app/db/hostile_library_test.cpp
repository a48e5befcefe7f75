// Libraries that are hostile or broken rather than merely old: files that are
// not regular files, schemas whose queries never end, values too large to
// read, and search texts that would keep the full-text index busy for
// minutes. Each must end quickly with a message, never hang or exhaust memory.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>
#include <vector>

#include "app/common/limits.h"
#include "app/db/library_check.h"
#include "app/db/open_parts_db.h"
#include "app/db/part.h"
#include "app/db/search.h"
#include "tests/support/in_child.h"
#include "tests/support/test_library.h"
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
  // Each open a library file goes through: the first connection, an
  // installed library's checked open at start (which reads the header
  // first) and a download's check. One that waited ends the child.
  IN_CHILD({
    ::alarm(30);
    const std::string refused = "Failed to open database: not a regular file: " + path.string();
    auto db = open_parts_db(path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error(), refused);
    auto installed = open_installed_library(path);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "it is not a regular file");
    Status checked = check_usable_library(path);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), std::string(kNotAUsableLibrary) + refused);
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, testing::Values("fifo", "folder", "device"));

// A downloaded file that is no usable library is a damaged one, whatever
// the check found wrong with it.
TEST(LibraryCheck, AnUnusableFileIsDamaged) {
  TempDir dir;
  const fs::path empty = dir.path() / "empty.sqlite3";
  std::ofstream(empty).close();
  const fs::path no_parts = dir.path() / "no-parts.sqlite3";
  run_sql(no_parts, "CREATE TABLE other (x INTEGER);");
  for (const fs::path& file : {empty, no_parts}) {
    Status checked = check_usable_library(file);
    ASSERT_FALSE(checked.ok()) << file;
    EXPECT_EQ(checked.error().kind, ErrorKind::damaged) << checked.error();
  }
  EXPECT_EQ(check_usable_library(generated().file).ok(), true);
}

TEST(StatementBudget, DefaultMessageNamesTheBudget) {
  EXPECT_EQ(budget_message(limits::kStatementBudget), "The library query took longer than 10 seconds and was stopped");
}

// A stop is told by its kind; its words alone make no stop.
TEST(StatementBudget, OnlyTheBudgetsKindIsABudgetStop) {
  const struct {
    Error error;
    bool stop;
  } cases[] = {
      {fail(budget_message(limits::kStatementBudget), ErrorKind::budget_stop), true},
      {fail(budget_message(250ms), ErrorKind::budget_stop), true},
      {fail(budget_message(limits::kStatementBudget)), false},
      {fail("interrupted", ErrorKind::cancelled), false},
      {fail(""), false},
      {fail("The library query took longer than  seconds and was stopped"), false},
      {fail("no such table: parts"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_budget_stop(c.error), c.stop) << c.error;
}

// The first connection and those the pool adds later have the same bounds.
TEST(StatementBudget, EveryPooledConnectionHasTheBounds) {
  auto db = open_parts_db(generated().file);
  ASSERT_TRUE(db.ok()) << db.error();
  auto a = (*db)->lease();
  auto b = (*db)->lease();
  ASSERT_EQ((*db)->connection_count(), 2u);
  for (const SqliteDb* c : {&*a, &*b}) {
    ASSERT_NE(c->clock(), nullptr);
    EXPECT_EQ(c->clock()->budget, limits::kStatementBudget);
    EXPECT_EQ(sqlite3_limit(c->get(), SQLITE_LIMIT_LENGTH, -1), limits::kMaxLibraryValueBytes);
  }
}

// Never ends and never answers a row, whatever the planner does with it.
constexpr const char* kEndless =
    "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x FROM r WHERE x < 0";

// Queries run beside each other on a library's pooled connections; each
// connection keeps the clock of its own statement, so every endless one is
// stopped and the ordinary one beside them answers.
TEST(StatementBudget, EndlessQueriesOnPooledConnectionsAreEachStopped) {
  const fs::path path = generated().file;
  const auto open = [&]() -> Result<SqliteDb> {
    auto c = open_library_connection(path);
    if (c) c->limit_statement_time(300ms);
    return c;
  };
  auto first = open();
  ASSERT_TRUE(first.ok()) << first.error();
  PartsDb pool(std::move(*first), kSourceColumns, true, open);

  constexpr int kEndlessQueries = 3;
  std::latch all_leased(kEndlessQueries + 1);
  std::vector<std::string> errors(kEndlessQueries);
  std::optional<std::int64_t> counted;
  std::vector<std::thread> threads;
  for (int i = 0; i < kEndlessQueries; ++i) {
    threads.emplace_back([&, i] {
      auto connection = pool.lease();
      all_leased.arrive_and_wait();
      auto stmt = SqliteStmt::prepare(*connection, kEndless);
      if (!stmt) return void(errors[i] = "prepare: " + stmt.error().message);
      auto row = stmt->step();
      errors[i] = row ? "answered" : row.error().message;
    });
  }
  threads.emplace_back([&] {
    auto connection = pool.lease();
    all_leased.arrive_and_wait();
    auto stmt = SqliteStmt::prepare(*connection, "SELECT COUNT(*) FROM parts");
    if (stmt && stmt->step().ok()) counted = stmt->int_or(0, -1);
  });
  for (auto& t : threads) t.join();

  EXPECT_EQ(pool.connection_count(), kEndlessQueries + 1u);
  for (const auto& e : errors) EXPECT_EQ(e, "The library query took longer than 0.3 seconds and was stopped");
  ASSERT_TRUE(counted.has_value());
  EXPECT_GT(*counted, 0);
}

// A categories table that is a view over an endless query: a search filtered
// by category ends with the budget's message, and no further form of the
// search is tried after it.
TEST(StatementBudget, AnEndlessCategoriesViewEndsTheSearch) {
  TempDir dir;
  const fs::path file = dir / "endless.sqlite3";
  fs::copy_file(generated().file, file);
  run_sql(file, std::string("DROP TABLE categories; CREATE VIEW categories AS ") +
                    "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                    "SELECT x AS id, 'a' AS category, 'b' AS subcategory FROM r WHERE x < 0");
  auto db = open_parts_db(file);
  ASSERT_TRUE(db.ok()) << db.error();
  (*db)->connection.limit_statement_time(300ms);

  for (const std::int64_t offset : {0, 50}) {
    SearchPartsArgs args;
    args.query = "resistor";
    args.filters.category = "a";
    args.offset = offset;
    auto page = search_library_page(**db, read_search_request(args));
    ASSERT_FALSE(page.ok()) << offset;
    EXPECT_EQ(page.error(), "The library query took longer than 0.3 seconds and was stopped") << offset;
  }
}

TEST(SearchTerms, ThousandsOfWordsAnswerLikeTheirFirstWords) {
  auto db = testing_support::open_generated();
  std::string words;
  for (int i = 0; i < 2500; ++i) words += std::string(1, static_cast<char>('a' + i % 26)) + " ";
  SearchPartsArgs many;
  many.query = words;
  SearchPartsArgs first;
  first.query = "a b c d e f g h i j k l m n o p q r s t u v w x y z";
  auto a = search_library(*db, read_search_request(many));
  auto b = search_library(*db, read_search_request(first));
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(a->count, b->count);
  EXPECT_EQ(a->json, b->json);
}

// One word of thousands of pieces FTS5 splits apart (found by fuzzing): it
// once became a phrase that ran for minutes.
TEST(SearchTerms, AWordOfThousandsOfPiecesAnswers) {
  auto db = testing_support::open_generated();
  SearchPartsArgs args;
  for (int i = 0; i < 9000; ++i) args.query += "c\x8f" "0";
  auto rows = search_library(*db, read_search_request(args));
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
