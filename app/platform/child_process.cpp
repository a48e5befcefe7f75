/*
 * Spawns a program in its own process group, drains its two output pipes with one poll loop, then
 * waits for its exit, all against a single deadline. UniqueFd owns the pipe ends and ChildGuard
 * the running child, so an early return closes the pipes and kills and reaps the group's leader.
 * The guard is armed once the spawn has succeeded and disarmed once waitpid has collected the
 * child.
 */
#include "app/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace qm::platform {
namespace {

using Clock = std::chrono::steady_clock;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  // The source is released before the old descriptor is closed, so moving an object onto itself
  // keeps its descriptor open.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Kills and reaps the child's process group unless the child was reaped.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    // The negated pid addresses the group, whose id equals the child's pid. After reaped() the
    // field is -1, and negating that would signal process 1, so this check must come first.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  void reaped() { pid_ = -1; }

 private:
  pid_t pid_;
};

// Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes there do not
// inherit the flag.
Status make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return ok_status();
}

// Zero means the deadline has passed, or less than a millisecond is left. The cap keeps the value
// within int: with 2,000,000 ms left, poll waits at most 1,000,000 and the loop then asks again.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left > 1'000'000 ? 1'000'000 : left);
}

}  // namespace

Result<ChildOutput> run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  UniqueFd out_read, out_write, err_read, err_write;
  if (auto s = make_pipe(out_read, out_write); !s) return s.error();
  if (auto s = make_pipe(err_read, err_write); !s) return s.error();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  sigemptyset(&default_signals);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
  // child.
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &default_signals);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));
  ChildGuard guard(pid);
  const auto deadline = Clock::now() + limit;
  // The parent's write ends must go, or the reads below would never see the end of the streams.
  out_write.reset();
  err_write.reset();

  ChildOutput result;
  // Index 0 is output and 1 is errors in both arrays. Once output has ended, only errors is
  // polled: which[0] is 1, so slot 0 appends to result.err.
  std::string* sinks[2] = {&result.out, &result.err};
  UniqueFd* fds[2] = {&out_read, &err_read};
  char buffer[65536];
  while (out_read.get() >= 0 || err_read.get() >= 0) {
    pollfd polls[2];
    int count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (fds[i]->get() < 0) continue;
      polls[count] = {fds[i]->get(), POLLIN, 0};
      which[count++] = i;
    }
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) {
      result = ChildOutput{};
      result.timed_out = true;
      return result;  // the guard kills the group
    }
    int ready = ::poll(polls, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    for (int k = 0; k < count; ++k) {
      // A hangup can arrive without POLLIN, so any event leads to a read, which returns 0 once the
      // pipe is drained.
      if (polls[k].revents == 0) continue;
      ssize_t n = ::read(polls[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[which[k]]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        fds[which[k]]->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        return fail(os_error_text(errno));
      }
    }
  }

  // Both streams have ended; the program may still be finishing.
  int status = 0;
  // A child may close its streams and keep running, so the wait polls with WNOHANG to keep
  // honouring the deadline.
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return fail(os_error_text(errno));
    if (remaining_ms(deadline) == 0) {
      result = ChildOutput{};
      result.timed_out = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The pid may be reused from here on, so the guard must no longer signal it.
  guard.reaped();
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

bool runs_successfully(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  auto run = run_child(argv, limit);
  return run && !run->timed_out && run->exited && run->exit_code == 0;
}

}  // namespace qm::platform
