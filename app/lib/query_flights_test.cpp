// Queries in flight: a newer search generation stops the statements of
// older ones and their answers are never given; identical calls share one
// computation; calls without a generation are never stopped. Last, the same
// through the dispatcher: on a library whose every search runs forever, and
// for calls whose arguments read to the same request.
#include "app/lib/query_flights.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <string>
#include <thread>

#include "app/common/executor.h"
#include "app/common/json_write.h"
#include "app/db/sqlite.h"
#include "app/lib/dispatcher.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// A connection with a time budget (as every library connection has) that
// far outlasts the test.
SqliteDb budgeted_memory_db() {
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  SqliteDb db(raw);
  db.limit_statement_time(60s);
  return db;
}

// A statement that never ends by itself.
constexpr const char* kEndless = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT COUNT(*) FROM r";

// A computation that holds until released, counting its runs.
struct Gate {
  std::promise<void> started;
  std::promise<void> opener;
  std::shared_future<void> open;
  std::atomic<int> runs{0};
  Gate() : open(opener.get_future().share()) {}
  QueryFlights::Compute compute(Json answer) {
    return [this, answer] {
      ++runs;
      started.set_value();
      open.wait();
      return Result<Json>(answer);
    };
  }
};

TEST(QueryFlights, ANewerGenerationStopsTheOlderStatementAndDropsItsAnswer) {
  QueryFlights flights;
  SqliteDb db = budgeted_memory_db();
  std::promise<void> started;
  std::string statement_error;
  const auto begun = std::chrono::steady_clock::now();
  auto older = std::async(std::launch::async, [&] {
    return flights.run("search a", 1, [&]() -> Result<Json> {
      auto stmt = SqliteStmt::prepare(db, kEndless);
      started.set_value();
      auto row = stmt->step();
      if (row) return Json("a finished");
      statement_error = row.error().message;
      return row.error();
    });
  });
  started.get_future().wait();
  std::this_thread::sleep_for(50ms);

  auto newer = flights.run("search b", 2, [] { return Result<Json>(Json("b")); });
  ASSERT_TRUE(newer.ok());
  EXPECT_EQ(*newer, Json("b"));

  auto stale = older.get();
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().message, kSupersededMessage);
  EXPECT_EQ(statement_error, kStoppedQueryMessage);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 30s);  // long before its budget
}

TEST(QueryFlights, AStatementStartedAfterTheStopFailsAtOnce) {
  SqliteDb db = budgeted_memory_db();
  std::atomic<bool> stop{true};
  const StatementStopScope scope(stop);
  auto stmt = SqliteStmt::prepare(db, "SELECT 1");
  ASSERT_TRUE(stmt.ok());
  auto row = stmt->step();
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error().message, kStoppedQueryMessage);
  EXPECT_TRUE(is_query_stop(row.error()));
}

TEST(QueryFlights, IdenticalCallsShareOneComputation) {
  QueryFlights flights;
  Gate gate;
  auto first = std::async(std::launch::async, [&] { return flights.run("same", 4, gate.compute(Json(7))); });
  gate.started.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return flights.run("same", 4, gate.compute(Json(8))); });
  std::this_thread::sleep_for(200ms);
  gate.opener.set_value();
  EXPECT_EQ(*first.get(), Json(7));
  EXPECT_EQ(*second.get(), Json(7));
  EXPECT_EQ(gate.runs, 1);
}

struct KeepCase {
  const char* name;
  std::optional<std::int64_t> running;  // the generation of the computation in flight
  std::optional<std::int64_t> joined;   // an identical call's, none: no such call
  std::int64_t arriving;                // the generation of a call for something else
  bool stopped;
};

class NewerCall : public testing::TestWithParam<KeepCase> {};

TEST_P(NewerCall, StopsOnlyComputationsEveryCallerOfWhichIsOlder) {
  const auto& c = GetParam();
  QueryFlights flights;
  Gate gate;
  auto running = std::async(std::launch::async, [&] { return flights.run("k", c.running, gate.compute(Json(1))); });
  gate.started.get_future().wait();
  std::future<Result<Json>> joined;
  if (c.joined) {
    joined = std::async(std::launch::async, [&] { return flights.run("k", c.joined, gate.compute(Json(2))); });
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(flights.run("other", c.arriving, [] { return Result<Json>(Json(3)); }).ok());
  gate.opener.set_value();
  for (auto* f : {&running, &joined}) {
    if (!f->valid()) continue;
    auto answer = f->get();
    if (c.stopped) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().message, kSupersededMessage);
    } else {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, Json(1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewerCall,
    testing::Values(KeepCase{"Older", 1, std::nullopt, 2, true}, KeepCase{"Same", 2, std::nullopt, 2, false},
                    KeepCase{"Newer", 3, std::nullopt, 2, false},
                    KeepCase{"WithoutGeneration", std::nullopt, std::nullopt, 9, false},
                    KeepCase{"JoinedByTheNewest", 1, 2, 2, false}, KeepCase{"JoinedButAllOlder", 1, 2, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the dispatcher: the page's stale search on a library whose every
// search never ends is stopped by its next search and answers the stop.
TEST(QueryFlightsDispatch, AStaleSearchIsStoppedAndItsAnswerNeverGiven) {
  const std::string tables =
      "CREATE TABLE meta (key, value); INSERT INTO meta VALUES ('schema_version', '0003');"
      "CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name TEXT);"
      "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id INTEGER, manufacturer_id INTEGER, mfr TEXT,"
      " package TEXT, joints INTEGER, description TEXT, datasheet TEXT, stock INTEGER, unit_price, basic INTEGER,"
      " preferred INTEGER, has_cad INTEGER, has_model INTEGER, source TEXT, source_pn TEXT);"
      "INSERT INTO parts VALUES (7, 1, NULL, 'SEVEN', '0402', 2, 'widget', '', 5, 1.5, 0, 0, 0, 0, 'jlc', 'C7');"
      "CREATE TABLE part_specs (lcsc INTEGER, key TEXT, value_text TEXT, value_num REAL, value_min REAL,"
      " value_max REAL);"
      "CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description);"
      "INSERT INTO parts_fts(rowid, lcsc, mfr, description) VALUES (7, '7', 'SEVEN', 'widget');";
  AppState state;
  state.libraries["fast"] = testing_support::library_from_sql(
      "flights-fast.sqlite3", tables + "CREATE TABLE categories (id INTEGER PRIMARY KEY, category TEXT, subcategory TEXT);"
                                       "INSERT INTO categories VALUES (1, 'C', 'S');");
  state.libraries["slow"] = testing_support::library_from_sql(
      "flights-slow.sqlite3", tables + "CREATE VIEW categories AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL "
                                       "SELECT x + 1 FROM r) SELECT x AS id, 'C' AS category, 'S' AS subcategory "
                                       "FROM r WHERE x < 0;");
  SerialQueue in_place("test-serial");
  TaskPool tasks("test-task");
  Dispatcher dispatcher(state, [](const std::string&, const Json&) {}, in_place, tasks);

  const auto ask = [&](Json args) {
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto future = promise->get_future();
    EXPECT_TRUE(dispatcher.invoke("search_parts", std::move(args), [promise](Result<Json> a) { promise->set_value(a); }));
    return future;
  };
  const auto begun = std::chrono::steady_clock::now();
  auto stale = ask({{"query", "widget"}, {"library", "slow"}, {"generation", 1}});
  // Each newer search stops the older ones in flight; the first that finds
  // the stale one running stops it.
  std::optional<Result<Json>> fresh;
  for (std::int64_t g = 2; stale.wait_for(100ms) != std::future_status::ready && g < 200; ++g) {
    fresh = ask({{"query", "widget"}, {"library", "fast"}, {"generation", g}}).get();
  }
  ASSERT_EQ(stale.wait_for(0s), std::future_status::ready);
  auto answer = stale.get();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, kSupersededMessage);
  // Stopped, not run out of its ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 8s);
  ASSERT_TRUE(fresh && fresh->ok());
  EXPECT_EQ(testing_support::answered(fresh->value()).size(), 1u);
}

// Two calls of a command whose arguments read to the same request (the
// query trimmed, an empty filter dropped, the page window as it takes
// effect, keys the row does not list ignored) are one computation; calls
// that read differently are not. The libraries lock is held while both
// arrive, so the first is still in flight when the second, of a newer
// generation, comes: sharing, the first answers with it; alone, the second
// stops it.
struct ReadCase {
  const char* name;
  const char* command;
  const char* first;   // the arguments of the call in flight
  const char* second;  // those of the newer call
  bool shared;
  const char* second_command = nullptr;  // the newer call's, when not `command`

  friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class ReadRequests : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadRequests, AlikeShareOneComputationOthersDoNot) {
  const ReadCase& c = GetParam();
  AppState state;
  state.libraries["main"] = testing_support::open_generated("0003", 200, 5);
  SerialQueue in_place("test-serial");
  TaskPool tasks("test-task");
  Dispatcher dispatcher(state, [](const std::string&, const Json&) {}, in_place, tasks);
  const auto ask = [&](const char* command, const char* args_text, std::int64_t generation) {
    Json args = Json::parse(args_text);
    args["generation"] = generation;
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto future = promise->get_future();
    EXPECT_TRUE(dispatcher.invoke(command, std::move(args), [promise](Result<Json> a) { promise->set_value(a); }));
    return future;
  };

  std::unique_lock held(state.libraries_lock);
  auto first = ask(c.command, c.first, 1);
  std::this_thread::sleep_for(200ms);
  auto second = ask(c.second_command ? c.second_command : c.command, c.second, 2);
  std::this_thread::sleep_for(200ms);
  held.unlock();

  const auto newer = second.get();
  ASSERT_TRUE(newer.ok()) << newer.error();
  const auto older = first.get();
  if (c.shared) {
    ASSERT_TRUE(older.ok()) << older.error();
    EXPECT_EQ(json_value_text(*older), json_value_text(*newer));
  } else {
    ASSERT_FALSE(older.ok());
    EXPECT_EQ(older.error().message, kSupersededMessage);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadRequests,
    testing::Values(
        ReadCase{"SearchTrimmed", "search_parts", R"({"query": "  resistor "})", R"({"query": "resistor"})", true},
        ReadCase{"SearchWindowAsItTakesEffect", "search_parts",
                 R"({"query": "resistor", "limit": 50, "offset": -3, "minStock": 0, "library": null, "unlisted": 1})",
                 R"({"query": "resistor"})", true},
        ReadCase{"SearchUsableSpecFilters", "search_parts",
                 R"({"query": "", "specFilters": [{"key": " Tolerance ", "values": ["1%", ""]},
                                                  {"key": " ", "values": ["x"]}]})",
                 R"({"query": " ", "specFilters": [{"key": "Tolerance", "values": ["1%"]}]})", true},
        ReadCase{"CountEmptyFilters", "get_categories", R"({"query": " resistor ", "manufacturer": "", "package": ""})",
                 R"({"query": "resistor"})", true},
        ReadCase{"CountBlankQuery", "get_packages", R"({"query": "  ", "category": "", "specFilters": []})", R"({})",
                 true},
        ReadCase{"CountNullLibrary", "get_manufacturers", R"({"library": null, "query": "cap"})",
                 R"({"query": "cap "})", true},
        ReadCase{"CategoryFacetsNullSubcategory", "get_category_facets",
                 R"({"category": "Resistors", "subcategory": null})", R"({"category": "Resistors"})", true},
        ReadCase{"SpecFacetsTrimmedEmptyFilter", "get_spec_value_facets",
                 R"({"key": "Tolerance", "query": " 1% ", "package": ""})", R"({"key": "Tolerance", "query": "1%"})",
                 true},
        ReadCase{"SearchOtherText", "search_parts", R"({"query": "resistor"})", R"({"query": "resistors"})", false},
        ReadCase{"SearchOtherPage", "search_parts", R"({"query": "resistor", "offset": 50})", R"({"query": "resistor"})",
                 false},
        ReadCase{"SearchNamedSortIsNotTheOwnOrder", "search_parts", R"({"query": "resistor", "sort": "stock_desc"})",
                 R"({"query": "resistor"})", false},
        ReadCase{"SearchBlankNamingAFilter", "search_parts", R"({"query": "", "manufacturer": ""})",
                 R"({"query": ""})", false},
        ReadCase{"SearchNamedLibrary", "search_parts", R"({"query": "resistor", "library": "main"})",
                 R"({"query": "resistor"})", false},
        ReadCase{"CountOtherFilter", "get_categories", R"({"manufacturer": "Yageo"})", R"({})", false},
        ReadCase{"CountOtherCommand", "get_manufacturers", R"({"query": "cap"})", R"({"query": "cap"})", false,
                 "get_packages"},
        ReadCase{"CategoryFacetsOtherCategory", "get_category_facets", R"({"category": "Resistors"})",
                 R"({"category": "Capacitors"})", false},
        ReadCase{"SpecFacetsOtherKey", "get_spec_value_facets", R"({"key": "Tolerance"})", R"({"key": "Voltage"})",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
