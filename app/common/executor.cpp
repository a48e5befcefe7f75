// Serial queue and growing task pool (see executor.h).
#include "app/common/executor.h"

#include <pthread.h>

namespace qm {
namespace {

// Linux limits thread names to 15 bytes.
void name_this_thread(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

}  // namespace

SerialQueue::SerialQueue(std::string thread_name) : name_(std::move(thread_name)) {
  thread_ = std::thread([this] { loop(); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SerialQueue::post(Job job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialQueue::loop() {
  name_this_thread(name_);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and everything queued has run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

TaskPool::TaskPool(std::string thread_name) : name_(std::move(thread_name)) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::spawn(Job job) {
  std::lock_guard lock(mu_);
  jobs_.push_back(std::move(job));
  // Every queued job needs a worker of its own right now: start one for each
  // job the idle workers cannot take.
  if (jobs_.size() > idle_) {
    workers_.emplace_back([this] { loop(); });
  } else {
    wake_.notify_one();
  }
}

std::size_t TaskPool::worker_count() {
  std::lock_guard lock(mu_);
  return workers_.size();
}

void TaskPool::loop() {
  name_this_thread(name_);
  std::unique_lock lock(mu_);
  for (;;) {
    if (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    if (stopping_) return;
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    --idle_;
  }
}

}  // namespace qm
