// The serial queue keeps order; the task pool never lets a waiting task
// delay another.
#include "app/common/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <future>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// The loop variable is captured by value because each job runs after the loop has moved on. The
// other locals are captured by reference and outlive the queue.
TEST(SerialQueue, RunsJobsInOrderOnOneThread) {
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::promise<void> done;
  {
    SerialQueue queue("test-serial");
    for (int i = 0; i < 100; ++i) {
      queue.post([&, i] {
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
        if (i == 99) done.set_value();
      });
    }
    done.get_future().wait();
  }
  // Leaving the block joined the queue's thread, so the plain vector and set can be read here
  // without a lock.
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads.size(), 1u);
}

// The block ends while jobs may still be queued. The loop returns only once its deque is empty,
// and one thread does all the counting, so a plain int is enough.
TEST(SerialQueue, DestructionRunsWhatIsQueued) {
  int ran = 0;
  {
    SerialQueue queue("test-serial");
    for (int i = 0; i < 10; ++i) queue.post([&] { ++ran; });
  }
  EXPECT_EQ(ran, 10);
}

TEST(TaskPool, BlockedTasksDoNotDelayALaterOne) {
  TaskPool pool("test-task");
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // More blocked tasks than this machine has cores.
  const unsigned blocked = std::thread::hardware_concurrency() + 3;
  // Each job holds its own copy of the shared future, and its worker stays busy until the gate
  // opens.
  for (unsigned i = 0; i < blocked; ++i) pool.spawn([gate] { gate.wait(); });

  std::promise<void> quick;
  pool.spawn([&] { quick.set_value(); });
  auto answered = quick.get_future().wait_for(10s);
  // Must come before the pool is destroyed, since its destructor joins the workers still waiting
  // on the gate.
  release.set_value();
  EXPECT_EQ(answered, std::future_status::ready);
  // Workers stay in the pool's list after finishing, so opening the gate first does not lower the
  // count: with 7 blocked tasks it is at least 8.
  EXPECT_GE(pool.worker_count(), blocked + 1);
}

TEST(TaskPool, IdleWorkersAreReused) {
  TaskPool pool("test-task");
  for (int round = 0; round < 20; ++round) {
    std::promise<void> done;
    pool.spawn([&] { done.set_value(); });
    done.get_future().wait();
    // Let the worker go back to waiting before the next job arrives.
    std::this_thread::sleep_for(5ms);
  }
  // One worker per job would give 20. The slack up to 10 allows for rounds where the worker was
  // not yet counted idle when the next job came.
  EXPECT_LE(pool.worker_count(), 10u);
}

TEST(TaskPool, DestructionWaitsForRunningTasks) {
  // Atomic because the five jobs may run on different workers at once.
  std::atomic<int> finished = 0;
  {
    TaskPool pool("test-task");
    for (int i = 0; i < 5; ++i) {
      pool.spawn([&] {
        std::this_thread::sleep_for(20ms);
        ++finished;
      });
    }
  }
  EXPECT_EQ(finished.load(), 5);
}

}  // namespace
}  // namespace qm
