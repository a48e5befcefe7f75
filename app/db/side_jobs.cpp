// A request's jobs on task pools, under its statement stop flag.
#include "app/db/side_jobs.h"

#include <optional>

#include "app/db/sqlite.h"

namespace qm {

SideJobs::SideJobs() : stop_(StatementStopScope::current()) {}

SideJobs::~SideJobs() { wait(); }

void SideJobs::spawn(TaskPool& pool, std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    ++running_;
  }
  pool.spawn([this, job = std::move(job)] {
    {
      std::optional<StatementStopScope> scope;
      if (stop_) scope.emplace(*stop_);
      job();
    }
    // Notified under the lock: the spawner may return and destroy this
    // object as soon as it sees the count reach zero.
    std::lock_guard lock(mu_);
    --running_;
    done_.notify_all();
  });
}

void SideJobs::wait() {
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return running_ == 0; });
}

void run_side_by_side(TaskPool& pool, unsigned workers, const std::function<void()>& work) {
  SideJobs jobs;
  for (unsigned t = 1; t < workers; ++t) jobs.spawn(pool, work);
  work();
  jobs.wait();
}

}  // namespace qm
