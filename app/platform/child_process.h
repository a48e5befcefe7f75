#pragma once

// Running a helper program to completion with a time limit: both output
// streams captured and read together (so a chatty child never blocks on a
// full pipe), standard input inherited, no shell. The child leads its own
// process group, and the whole group is killed when the limit passes or the
// wait is abandoned, so no grandchild outlives the import that started it.

#include <chrono>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/platform/os_error.h"

namespace qm::platform {

struct ChildOutput {
  bool timed_out = false;  // killed at the limit; the streams are then discarded
  bool exited = false;     // ended through exit(); otherwise by a signal
  int exit_code = 0;       // valid when exited
  int signal = 0;          // valid when !exited && !timed_out
  std::string out;         // raw bytes of standard output
  std::string err;         // raw bytes of standard error
};

// Starts argv[0] (looked up on PATH when it has no "/") with argv[1..] and
// waits until it has exited and both streams have ended, at most `limit`.
// Fails with the system's error text when the program cannot be started or
// its output cannot be read.
Result<ChildOutput> run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Whether the program runs and exits with code 0 (used to probe interpreters).
bool runs_successfully(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace qm::platform
