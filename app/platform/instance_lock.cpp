// The data folder's lock and its show-request socket, over flock(2) and a
// Unix stream socket.
#include "app/platform/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "app/platform/file_io.h"
#include "app/platform/os_error.h"

namespace qm::platform {
namespace {

constexpr const char* kLockName = ".instance.lock";
constexpr const char* kSocketName = ".instance.sock";
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kShowAnswer = "shown\n";

// The socket's address; nothing when the path does not fit in one.
std::optional<sockaddr_un> socket_address(const std::filesystem::path& folder) {
  const std::string path = (folder / kSocketName).string();
  sockaddr_un address {};
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Sends all of `data`; a peer that has gone is a failure, not a SIGPIPE.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until `expected` arrived whole, the peer stopped, or `wait` passed.
bool receive(int fd, std::string_view expected, std::chrono::milliseconds wait) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (got.size() < expected.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[16];
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, expected.size() - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got == expected;
}

}  // namespace

Result<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kLockName;
  OpenedFile opened = open_regular_file(path, O_RDWR | O_CREAT, 0600);
  // A lock needs no write: a lock file already in a folder that has become
  // read-only still locks. Without one, the failure to make it is the one
  // to tell.
  if (opened.fd < 0 && (opened.error == EACCES || opened.error == EROFS)) {
    const OpenedFile read_only = open_regular_file(path, O_RDONLY);
    if (read_only.fd >= 0) opened = read_only;
  }
  if (opened.fd < 0) return fail(read_failure_text(opened.error, 0) + ": " + path.string());
  const int fd = opened.fd;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::optional<InstanceLock>{};
    return fail(os_error_text(error));
  }
  return std::optional<InstanceLock>(InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing releases the lock
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = other.lock_fd_;
    listen_fd_ = other.listen_fd_;
    other.lock_fd_ = other.listen_fd_ = -1;
  }
  return *this;
}

Result<int> InstanceLock::listen_for_requests(const std::filesystem::path& folder) {
  auto address = socket_address(folder);
  if (!address) return fail(os_error_text(ENAMETOOLONG));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(os_error_text(errno));
  // Only a holder of the lock gets here, so a socket file is a dead holder's.
  ::unlink(address->sun_path);
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  ::umask(old_mask);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(os_error_text(error));
  }
  listen_fd_ = fd;
  return fd;
}

bool InstanceLock::answer_request() {
  const int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return false;
  const bool show = receive(peer, kShowRequest, std::chrono::seconds(1));
  if (show) (void)send_all(peer, kShowAnswer);
  ::close(peer);
  return show;
}

Result<std::optional<InstanceLock>> InstanceLock::acquire_within(const std::filesystem::path& folder,
                                                                 std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto lock = try_acquire(folder);
    if (!lock || *lock || std::chrono::steady_clock::now() >= deadline) return lock;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool ask_holder_to_show(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
  auto address = socket_address(folder);
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
      send_all(fd, kShowRequest)) {
    answered = receive(fd, kShowAnswer, wait);
  }
  ::close(fd);
  return answered;
}

}  // namespace qm::platform
