#pragma once

// Work one request (a query, a build of a library's derived data, a read
// of its kept copy) splits over several threads: its own and a few jobs of
// a task pool (executor.h), which the request waits for before it goes on.
//
// The jobs run under the request's statement stop flag (StatementStopScope
// in sqlite.h): a flag is the thread's own, so the request's is taken to
// each job when it is spawned, and a request that is stopped (a newer
// search replaced it) stops its jobs' statements as it stops its own.
//
// The pool starts a worker for a job no idle one takes, so a job never
// waits for another request's: jobs that themselves wait for jobs of
// their own (a query's passes, each a query of its own) cannot starve.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "app/common/executor.h"

namespace qm {

// Jobs spawned on task pools that their spawner waits for. One thread
// spawns and waits; the jobs run on the pools' workers.
class SideJobs {
 public:
  // Takes the calling thread's stop flag (none outside a scope).
  SideJobs();
  // Waits for every job spawned.
  ~SideJobs();
  SideJobs(const SideJobs&) = delete;
  SideJobs& operator=(const SideJobs&) = delete;

  // Runs `job` on `pool` under the spawner's stop flag.
  void spawn(TaskPool& pool, std::function<void()> job);
  // Until every job spawned so far has returned.
  void wait();

 private:
  const std::atomic<bool>* stop_;
  std::mutex mu_;
  std::condition_variable done_;
  std::size_t running_ = 0;  // guarded by mu_
};

// Runs `work` on `workers` threads at once, this one and workers - 1 jobs
// of `pool`, and returns once every one has returned (workers of 0 runs it
// here alone).
void run_side_by_side(TaskPool& pool, unsigned workers, const std::function<void()>& work);

}  // namespace qm
