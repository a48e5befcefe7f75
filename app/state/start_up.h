#pragma once

// What the back end starts once the state has loaded, before the first
// command: the same in the window (app/lib/shell/run.cpp) and in the
// harness (tools/qm-harness), so both run one program.
//
// For every open library, in key order:
//   1. its kept search data (kept_search.h), when the file matches the
//      library: marked expected at once, so a search sent at start waits
//      for it rather than running its statements, then read;
//   2. the warm-up (AppState::warm_up_libraries: connections, the
//      unfiltered counts, the derived data built and kept where none was
//      read);
//   3. the thorough check (AppState::check_libraries), at the lowest CPU
//      and disk priority, so it gives way to the searches.
// Steps 1 to 3 run on a thread of their own, one library after another.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {

struct AppState;

class LibraryStartUp {
 public:
  // Marks the libraries whose kept data will be read and starts the thread.
  // `state` outlives this object.
  explicit LibraryStartUp(AppState& state);
  // Waits for the thread (the check included).
  ~LibraryStartUp();

  // Waits until steps 1 and 2 are done (for benchmarks and tests).
  void wait_until_warmed();
  LibraryStartUp(const LibraryStartUp&) = delete;
  LibraryStartUp& operator=(const LibraryStartUp&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable warmed_changed_;
  bool warmed_ = false;
  std::thread thread_;
};

}  // namespace qm
