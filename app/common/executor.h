#pragma once

// Where work runs off the calling thread: command bodies (the dispatcher's
// queue and pool), and the passes one request splits over several threads
// (each library's pool of them).
//
// SerialQueue: one thread that runs jobs one after another in the order they
// were queued. The commands that answer at once run here rather than on the
// window's event-loop thread: a query over a large library can take seconds
// and must not freeze the window, yet the page relies on these answers
// arriving in the order it asked.
//
// TaskPool: runs each job as soon as it is queued, on an idle worker or, when
// every worker is busy, on a new one. A job that waits for minutes (a sign-in
// waiting for the browser, a download) therefore never delays another.
// Workers are kept for reuse and joined when the pool is destroyed; jobs
// still running then are waited for.
//
// Both are safe to use from any thread. A job must not throw.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

using Job = std::function<void()>;

class SerialQueue {
 public:
  explicit SerialQueue(std::string thread_name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Job job);

 private:
  void loop();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::string name_;
  std::thread thread_;
};

class TaskPool {
 public:
  explicit TaskPool(std::string thread_name);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(Job job);

  // Workers started so far (for tests).
  std::size_t worker_count();

 private:
  void loop();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::string name_;
  std::vector<std::thread> workers_;
};

}  // namespace qm
