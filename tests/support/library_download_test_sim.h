#pragma once

// Test support for the download, update and command tests and the download
// benchmark: runs the parts API simulator (build/parts-api-sim) as a child
// process on a free loopback port, and the library generator
// (build/gen-library), both found in the build folder of the running test or
// benchmark. The simulator's request log (one line per request on its
// standard error) is collected for the test to read. TempDir and read_file
// come from tests/support/temp_dir.h.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace qm::testing_support {

inline std::filesystem::path build_dir() {
  // Test executables live in <build>/tests, benchmarks in <build>.
  const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return std::filesystem::exists(here / "parts-api-sim") ? here : here.parent_path();
}

inline int run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes a generated library of `parts` parts to `out`; true on success.
inline bool generate_library(const std::filesystem::path& out, int parts, int seed = 1,
                             const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {(build_dir() / "gen-library").string(), "--parts", std::to_string(parts), "--seed",
                                   std::to_string(seed)};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(out.string());
  return run_program(args) == 0;
}

class SimServer {
 public:
  // Starts `parts-api-sim --port 0 --libraries dir <options...>` and waits
  // for its "listening on" line.
  SimServer(const std::filesystem::path& libraries, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {(build_dir() / "parts-api-sim").string(), "--port", "0", "--libraries",
                                     libraries.string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    err_reader_ = std::thread([this, fd = err[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard lock(mu_);
        log_.append(buf, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
  }

  ~SimServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (err_reader_.joinable()) err_reader_.join();
  }

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Request lines seen so far ("GET /metadata.json"). Lines arrive as the
  // requests do; a short grace lets the last one through the pipe.
  std::vector<std::string> requests() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mu_);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = log_.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(log_.substr(start, nl - start));
    }
    return lines;
  }

  std::size_t count_requests(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& line : requests()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::thread err_reader_;
  mutable std::mutex mu_;
  std::string log_;
};

}  // namespace qm::testing_support
