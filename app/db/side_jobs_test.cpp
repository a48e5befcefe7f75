// A request's passes on the pool stop with the request and leave no stop
// flag behind on the pool's workers.
#include "app/db/side_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/db/parts_db.h"
#include "app/db/sqlite.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEndless = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT COUNT(*) FROM r";

// Each run's statement failure (empty when it answered) and thread.
struct Runs {
  std::mutex mu;
  std::vector<std::string> failures;
  std::set<std::thread::id> threads;

  void add(const Result<bool>& row) {
    std::lock_guard lock(mu);
    failures.push_back(row ? "" : row.error().message);
    threads.insert(std::this_thread::get_id());
  }
};

Result<bool> step_once(const PartsDb& db, const char* sql) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, sql);
  if (!stmt) return stmt.error();
  return stmt->step();
}

// Stopping the request stops the statement of every one of its passes,
// the pool's as well as its own, long before their time budget; the
// workers then run the next request's passes with no flag of the first.
TEST(SideJobs, AStoppedRequestStopsItsPassesAndOnlyThem) {
  const auto db = testing_support::open_generated("0003", 200, 3);
  constexpr unsigned kWorkers = 3;
  Runs stopped;
  std::atomic<unsigned> started{0};
  std::atomic<bool> stop{false};
  const auto begun = std::chrono::steady_clock::now();
  std::thread stopper([&] {
    while (started < kWorkers) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  {
    const StatementStopScope scope(stop);
    run_side_by_side(db->side_pool(), kWorkers, [&] {
      ++started;
      stopped.add(step_once(*db, kEndless));
    });
  }
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);  // long before the 10 s budget
  EXPECT_EQ(stopped.threads.size(), kWorkers);
  EXPECT_EQ(stopped.failures, std::vector<std::string>(kWorkers, std::string(kStoppedQueryMessage)));

  Runs next;
  run_side_by_side(db->side_pool(), kWorkers, [&] { next.add(step_once(*db, "SELECT COUNT(*) FROM parts")); });
  EXPECT_EQ(next.failures, std::vector<std::string>(kWorkers, ""));
}

// A job spawned outside any stop scope runs without a flag, though the
// pool's workers are reused and ran jobs under one just before; the
// spawner waits for every job.
TEST(SideJobs, JobsTakeTheSpawnersFlagOrNone) {
  TaskPool pool("test-side");
  std::atomic<bool> stop{false};
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> inside{0}, outside{0};
    {
      const StatementStopScope scope(stop);
      SideJobs jobs;
      for (int j = 0; j < 3; ++j) jobs.spawn(pool, [&] { inside += StatementStopScope::current() == &stop; });
    }
    {
      SideJobs jobs;
      for (int j = 0; j < 3; ++j) jobs.spawn(pool, [&] { outside += StatementStopScope::current() == nullptr; });
    }
    EXPECT_EQ(inside, 3) << round;
    EXPECT_EQ(outside, 3) << round;
  }
}

}  // namespace
}  // namespace qm
