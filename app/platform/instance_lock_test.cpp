// The data folder's lock and show requests: one holder per folder, other
// folders independent, a lock that ends with its holder, and a request that
// reaches the holder (or says nobody listens).
#include "app/platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

TEST(InstanceLock, OneHolderPerFolder) {
  TempDir a, b;
  auto first = InstanceLock::try_acquire(a.path());
  ASSERT_TRUE(first.ok() && first->has_value()) << (first.ok() ? "held elsewhere" : first.error().message);
  auto second = InstanceLock::try_acquire(a.path());
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->has_value());
  auto other = InstanceLock::try_acquire(b.path());
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->has_value()) << "another folder is another lock";

  first->reset();
  auto again = InstanceLock::try_acquire(a.path());
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->has_value()) << "the lock goes with its holder";
}

TEST(InstanceLock, EndsWithAHolderThatDies) {
  TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    auto lock = InstanceLock::try_acquire(dir.path());
    if (!lock.ok() || !lock->has_value()) ::_exit(2);
    (void)(*lock)->listen_for_requests(dir.path());
    ::_exit(0);  // no clean-up: as a crash
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(ask_holder_to_show(dir.path(), 200ms)) << "a dead holder's socket answers nothing";
  auto lock = InstanceLock::acquire_within(dir.path(), 1s);
  ASSERT_TRUE(lock.ok() && lock->has_value());
  auto fd = (*lock)->listen_for_requests(dir.path());
  EXPECT_TRUE(fd.ok()) << "the stale socket file is replaced: " << (fd.ok() ? "" : fd.error().message);
}

TEST(InstanceLock, ShowRequestsReachTheHolder) {
  TempDir dir;
  auto lock = InstanceLock::try_acquire(dir.path());
  ASSERT_TRUE(lock.ok() && lock->has_value());
  EXPECT_FALSE(ask_holder_to_show(dir.path(), 200ms)) << "nobody listens yet";
  ASSERT_TRUE((*lock)->listen_for_requests(dir.path()).ok());
  bool asked = false;
  std::thread second([&] { asked = ask_holder_to_show(dir.path(), 5s); });
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    shown = (*lock)->answer_request();
    if (!shown) std::this_thread::sleep_for(20ms);
  }
  second.join();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(asked);
}

TEST(InstanceLock, AFolderTooLongForASocketStillLocks) {
  TempDir dir;
  const auto deep = dir / std::string(120, 'd');
  std::filesystem::create_directories(deep);
  auto lock = InstanceLock::try_acquire(deep);
  ASSERT_TRUE(lock.ok() && lock->has_value());
  auto fd = (*lock)->listen_for_requests(deep);
  ASSERT_FALSE(fd.ok());
  EXPECT_EQ(fd.error(), "File name too long (os error 36)");
  EXPECT_FALSE(ask_holder_to_show(deep, 100ms));
}

// What stands in the lock file's place, or the process's lack of
// descriptors, makes a failure naming the file, never a lock (a FIFO would
// have been "locked") nor a wait.
TEST(InstanceLock, ALockFileThatCannotBeOpenedIsAFailure) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& lock_file)> make;
    std::string error;  // before ": <lock file>"
    bool no_descriptors = false;
  };
  const Case cases[] = {
      {"AFolder", [](const auto& f) { std::filesystem::create_directory(f); }, "Is a directory (os error 21)"},
      {"AFifo", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
      {"ALinkToADevice", [](const auto& f) { std::filesystem::create_symlink("/dev/null", f); }, "not a regular file"},
      {"NoDescriptorLeft", [](const auto&) {}, "Too many open files (os error 24)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto lock_file = dir / ".instance.lock";
    c.make(lock_file);
    IN_CHILD({
      ::alarm(30);
      rlimit descriptors{};
      ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &descriptors), 0);
      if (c.no_descriptors) {
        const rlimit none{0, descriptors.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
      }
      auto lock = InstanceLock::try_acquire(dir.path());
      // Given back at once: the sanitizers' own checks need a descriptor
      // (a pipe) and fail the child without one.
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &descriptors), 0);
      ASSERT_FALSE(lock.ok()) << (lock->has_value() ? "locked" : "held elsewhere");
      EXPECT_EQ(lock.error(), c.error + ": " + lock_file.string());
    });
  }
}

// A folder this user may read but not write: a lock file already there is
// locked all the same (a lock needs no write), and without one the failure
// to make it is told. Root may write anywhere, so root's child becomes
// another user first.
TEST(InstanceLock, AReadOnlyFolderLocksOnlyWithALockFileInIt) {
  for (const bool with_lock_file : {true, false}) {
    SCOPED_TRACE(with_lock_file ? "with a lock file" : "without one");
    TempDir dir;
    const auto lock_file = dir / ".instance.lock";
    if (with_lock_file) {
      dir.write(".instance.lock", "");
      std::filesystem::permissions(lock_file, std::filesystem::perms(0444));
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
    IN_CHILD({
      if (::geteuid() == 0) {
        ASSERT_EQ(::setgid(65534), 0);
        ASSERT_EQ(::setuid(65534), 0);
      }
      auto lock = InstanceLock::try_acquire(dir.path());
      if (with_lock_file) {
        ASSERT_TRUE(lock.ok()) << lock.error();
        EXPECT_TRUE(lock->has_value());
      } else {
        ASSERT_FALSE(lock.ok());
        EXPECT_EQ(lock.error(), "Permission denied (os error 13): " + lock_file.string());
      }
    });
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  }
}

}  // namespace
}  // namespace qm::platform
