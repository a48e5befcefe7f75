// The UTF-8 check behind every text column read, the kept statements, and
// the kinds of the failures a connection reports.
#include "app/db/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include "app/common/utf8.h"

namespace qm {
namespace {

// The names become the last part of the test names, so each must be unique and made of letters,
// digits or underscores. The bytes come from plain literals, which end at their first zero byte,
// so a case holding a zero byte needs a length given explicitly.
struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

class Utf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, TellsWellFormedText) { EXPECT_EQ(utf8::is_valid(GetParam().bytes), GetParam().valid); }

// The literal is split after \xB1 because a hex escape takes every hex digit that follows, and the
// "1" of "1%" would join it. Among the rejected cases, C0 AF is a two-byte form of "/" (2F), ED A0
// 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code point. Two cases
// put the bad bytes after 8 and 16 ASCII bytes, so a check that skips over plain text still has to
// look at the tail.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    testing::Values(Utf8Case{"Ascii", "RC0402FR-0710KL thick film", true}, Utf8Case{"Empty", "", true},
                    Utf8Case{"OhmAndPlusMinus", "10k\xCE\xA9 \xC2\xB1" "1% 0402", true},
                    Utf8Case{"FourByte", "\xF0\x9F\x94\x8C plug", true},
                    Utf8Case{"StrayContinuation", "abcdefgh\x80", false},
                    Utf8Case{"LeadByteAtEnd", "abcdefghijklmnop\xE2\x82", false},
                    Utf8Case{"Overlong", "\xC0\xAF", false}, Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                    Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false}, Utf8Case{"InvalidByte", "mfr\xFF", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An in-memory connection with a table of the numbers 1 to 5.
SqliteDb numbers_connection() {
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  SqliteDb db(raw);
  // An EXPECT, since gtest's ASSERT macros can only be used in functions returning void.
  EXPECT_TRUE(db.exec_each("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1), (2), (3), (4), (5);").ok());
  return db;
}

// Needs a statement with one parameter that has not been stepped since its last reset, as SQLite
// refuses to bind to a running one. A column that is not INTEGER would show up as -1.
std::vector<std::int64_t> rows_above(SqliteStmt& stmt, std::int64_t above) {
  std::vector<std::int64_t> out;
  EXPECT_TRUE(stmt.bind(1, SqlValue{above}).ok());
  // The condition tells whether the step succeeded, and the value inside whether there is a row,
  // so the end of the rows needs the separate check below.
  while (auto row = stmt.step()) {
    if (!*row) break;
    out.push_back(stmt.int_or(0, -1));
  }
  return out;
}

TEST(CachedStatements, ComeBackResetUnboundAndAreReused) {
  SqliteDb db = numbers_connection();
  const std::string sql = "SELECT v FROM n WHERE v > ? ORDER BY v";
  sqlite3_stmt* first_handle = nullptr;
  {
    auto stmt = db.prepare_cached(sql);
    ASSERT_TRUE(stmt.ok()) << stmt.error();
    first_handle = stmt->get();
    ASSERT_TRUE(stmt->bind(1, SqlValue{std::int64_t{2}}).ok());
    // Leaving the statement in mid-run makes the hand-back at the end of this block matter:
    // without a reset, the next user would carry on at 4.
    ASSERT_TRUE(*stmt->step());  // left after its first row
    EXPECT_EQ(stmt->int_or(0, -1), 3);
  }
  {
    // The same statement, from its first row again, its old value gone.
    auto again = db.prepare_cached(sql);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->get(), first_handle);
    // The parameter is unbound, so it reads as NULL and no row matches. Had the 2 stayed bound,
    // this step would give the row 3.
    ASSERT_TRUE(again->step().ok());
    EXPECT_EQ(sqlite3_column_type(again->get(), 0), SQLITE_NULL);  // no row: "v > NULL"
  }
  auto reused = db.prepare_cached(sql);
  ASSERT_TRUE(reused.ok());
  EXPECT_EQ(rows_above(*reused, 3), (std::vector<std::int64_t>{4, 5}));

  // While in use, the same text gets a statement of its own.
  auto beside = db.prepare_cached(sql);
  // `reused` is still alive here, which is what keeps its entry in use.
  ASSERT_TRUE(beside.ok());
  EXPECT_NE(beside->get(), reused->get());
  EXPECT_EQ(rows_above(*beside, 0), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

  EXPECT_FALSE(db.prepare_cached("SELECT nothing FROM nowhere").ok());
}

TEST(CachedStatements, KeepTheMostRecentlyUsedTexts) {
  SqliteDb db = numbers_connection();
  // The added condition (such as "1 = 1") is true for each i, so the texts differ while their rows
  // stay the same.
  const auto text = [](std::size_t i) { return "SELECT v FROM n WHERE v > ? AND " + std::to_string(i) + " = " + std::to_string(i); };
  const auto handle = [&](std::size_t i) {
    auto stmt = db.prepare_cached(text(i));
    EXPECT_TRUE(stmt.ok());
    // The statement goes back to the connection as this returns, so the pointer serves only for
    // comparison.
    return stmt->get();
  };
  sqlite3_stmt* kept = handle(0);
  // With text 0 this makes 16 texts, exactly the limit, so nothing has been dropped yet.
  for (std::size_t i = 1; i < SqliteDb::kCachedStatements; ++i) (void)handle(i);
  EXPECT_EQ(handle(0), kept);  // used again: now the most recent
  (void)handle(SqliteDb::kCachedStatements);  // one text more: text 1 goes
  EXPECT_EQ(handle(0), kept);
  // Only the rows are checked, not the handle: a newly prepared statement may get the address of a
  // finalized one.
  auto fresh = db.prepare_cached(text(1));
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(rows_above(*fresh, 4), (std::vector<std::int64_t>{5}));
}

TEST(CachedStatements, AStatementStoppedByTheBudgetRunsAgain) {
  SqliteDb db = numbers_connection();
  const std::string counting =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) SELECT count(*) FROM c "
      "WHERE x > ?";
  // Each call hands its statement back on every return path, so the second call runs the same text
  // after the first was stopped.
  const auto count_above = [&](std::int64_t above) -> Result<std::int64_t> {
    auto stmt = db.prepare_cached(counting);
    if (!stmt) return stmt.error();
    if (auto st = stmt->bind(1, SqlValue{above}); !st) return st.error();
    auto row = stmt->step();
    if (!row) return row.error();
    return stmt->int_or(0, -1);
  };
  // With no budget the deadline is the moment the statement starts, so the first progress check
  // stops it. The 200000 recursive rows give that check time to happen.
  db.limit_statement_time(std::chrono::milliseconds(0));
  auto stopped = count_above(0);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(is_budget_stop(stopped.error())) << stopped.error();
  db.limit_statement_time(std::chrono::seconds(10));
  // The values 199991 to 200000 lie above the bound, which makes 10.
  auto counted = count_above(199990);
  ASSERT_TRUE(counted.ok()) << counted.error();
  EXPECT_EQ(*counted, 10);
}

// Each failure carries the kind of SQLite's result code.
struct KindCase {
  const char* name;
  // A function, so that the connection is opened when the test runs and not while the cases are
  // being registered.
  std::function<Error()> failure;
  ErrorKind kind;
};

class FailureKinds : public testing::TestWithParam<KindCase> {};

TEST_P(FailureKinds, FollowSqlitesResultCode) {
  const Error failure = GetParam().failure();
  EXPECT_EQ(failure.kind, GetParam().kind) << failure;
}

Error failure_of(Result<bool> stepped) { return stepped ? fail("the statement answered") : stepped.error(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureKinds,
    testing::Values(
        KindCase{"MissingTable",
                 [] {
                   SqliteDb db = numbers_connection();
                   // Declared after the connection and so destroyed before it, the order a
                   // statement needs; the other cases keep it too.
                   auto stmt = SqliteStmt::prepare(db, "SELECT * FROM missing");
                   return stmt ? fail("prepared") : stmt.error();
                 },
                 ErrorKind::other},
        KindCase{"StoppedByTheBudget",
                 [] {
                   SqliteDb db = numbers_connection();
                   // The recursion below has no end condition, so only the budget ends this
                   // statement.
                   db.limit_statement_time(std::chrono::milliseconds(0));
                   auto stmt = SqliteStmt::prepare(
                       db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
                   return stmt ? failure_of(stmt->step()) : stmt.error();
                 },
                 ErrorKind::budget_stop},
        KindCase{"InterruptedWhileRunning",
                 [] {
                   SqliteDb db = numbers_connection();
                   auto stmt = SqliteStmt::prepare(db, "SELECT v FROM n");
                   if (!stmt) return stmt.error();
                   if (!stmt->step().ok()) return fail("no first row");
                   // An interrupt reaches only statements that are running, hence the first step
                   // above. No budget is set, so the kind is a cancellation and not a budget stop.
                   sqlite3_interrupt(db.get());
                   return failure_of(stmt->step());
                 },
                 ErrorKind::cancelled},
        KindCase{"ValueOverTheLengthLimit",
                 [] {
                   SqliteDb db = numbers_connection();
                   // The limit belongs to this connection alone; the 2000 bytes asked for below
                   // exceed its 1000.
                   sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, 1000);
                   auto stmt = SqliteStmt::prepare(db, "SELECT randomblob(2000)");
                   return stmt ? failure_of(stmt->step()) : stmt.error();
                 },
                 ErrorKind::too_large},
        KindCase{"FileThatIsNoDatabase",
                 [] {
                   const std::string path = testing::TempDir() + "qm-sqlite-kinds-not-a-db.sqlite3";
                   {
                     // The inner block closes the stream, so the bytes are in the file before
                     // SQLite opens it.
                     std::ofstream out(path, std::ios::binary | std::ios::trunc);
                     out << std::string(4096, 'x');
                   }
                   sqlite3* raw = nullptr;
                   // SQLite reads the file's header only when it first needs the content, so the
                   // failure appears at the prepare or the step, not here.
                   sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
                   SqliteDb db(raw);
                   auto stmt = SqliteStmt::prepare(db, "SELECT * FROM sqlite_master");
                   Error failure = stmt ? failure_of(stmt->step()) : stmt.error();
                   std::remove(path.c_str());
                   return failure;
                 },
                 ErrorKind::damaged}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
