#pragma once

// One process per data folder. Two processes on one folder would write the
// same libraries and each save its own stale copy of the configuration, so
// the first to start holds an exclusive lock on the folder (flock on
// ".instance.lock" in it, released by the kernel when the process ends, even
// by a crash) and listens on a local socket beside it (".instance.sock").
// A later process on the same folder finds the lock taken and asks the
// holder, over the socket, to show its window. Processes on other folders
// (other homes) never see each other.

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/common/result.h"

namespace qm::platform {

class InstanceLock {
 public:
  // Takes the lock on `folder` (which must exist). Nothing when another
  // process holds it. When the lock file cannot be opened or made (a folder
  // or a FIFO in its place, a read-only folder without one, no descriptor
  // left): "<the system's text, or "not a regular file">: <lock file path>".
  // Without the lock nothing may run on the folder: the callers refuse to
  // start.
  static Result<std::optional<InstanceLock>> try_acquire(const std::filesystem::path& folder);

  // try_acquire, tried again until `wait` has passed: for a holder that is
  // just ending.
  static Result<std::optional<InstanceLock>> acquire_within(const std::filesystem::path& folder,
                                                           std::chrono::milliseconds wait);

  InstanceLock(InstanceLock&& other) noexcept : lock_fd_(other.lock_fd_), listen_fd_(other.listen_fd_) {
    other.lock_fd_ = other.listen_fd_ = -1;
  }
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  ~InstanceLock();

  // Starts listening for show requests (replacing a socket file a crashed
  // holder left); the listening descriptor, for the caller's event loop, or
  // the system's text (a folder path too long for a socket, say).
  Result<int> listen_for_requests(const std::filesystem::path& folder);

  // Answers one waiting request on the listening descriptor: true when it
  // asked for the window to be shown. The reply is sent before it returns.
  // Waits at most a second for a slow peer.
  bool answer_request();

 private:
  explicit InstanceLock(int fd) : lock_fd_(fd) {}
  int lock_fd_ = -1;
  int listen_fd_ = -1;
};

// Asks the process holding `folder`'s lock to show its window and waits up to
// `wait` for its answer. True when it answered; false when no holder is
// listening (it has just ended, or it is a tool without a window).
bool ask_holder_to_show(const std::filesystem::path& folder, std::chrono::milliseconds wait);

}  // namespace qm::platform
