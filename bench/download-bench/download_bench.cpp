// download-bench: how fast a library file moves from the local parts API
// simulator into the data folder, how many progress events the page gets,
// and that memory does not grow with the file (the body is streamed).
//
//   download-bench LIBRARY.sqlite3 [--runs N] [--chunked]
//
// Prints one line per run and a summary: MB/s (p50), events per download,
// peak resident memory. Not part of ctest.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/download/library_download.h"
#include "tests/support/library_download_test_sim.h"

namespace fs = std::filesystem;
using qm::testing_support::SimServer;
using qm::testing_support::TempDir;

int main(int argc, char** argv) {
  const char* usage_text = "usage: download-bench LIBRARY.sqlite3 [--runs N] [--chunked]\n";
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s", usage_text);
    return 0;
  }
  // The library must be a file that exists: the simulator serves it through
  // a link.
  std::error_code exists_error;
  if (argc < 2 || argv[1][0] == '-' || !fs::is_regular_file(argv[1], exists_error)) {
    std::fprintf(stderr, "%s", usage_text);
    return 2;
  }
  const fs::path library = fs::absolute(argv[1]);
  int runs = 5;
  bool chunked = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (arg == "--chunked") chunked = true;
  }

  TempDir dir;
  fs::create_directories(dir.path() / "libs");
  fs::create_symlink(library, dir.path() / "libs" / "lib.sqlite3");
  SimServer sim(dir.path() / "libs", chunked ? std::vector<std::string>{"--chunked"} : std::vector<std::string>{});
  if (!sim.running()) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  const std::string api_base = sim.base_url();
  const std::uint64_t size = fs::file_size(library);

  std::vector<double> rates;
  std::size_t events = 0;
  for (int run = 0; run < runs; ++run) {
    events = 0;
    std::uint64_t chunks = 0;
    qm::ProgressThrottle throttle(size, [&](std::uint64_t) { ++events; });
    const auto started = std::chrono::steady_clock::now();
    auto result = qm::download_file(api_base, "/files/lib.sqlite3", dir.path() / "out.sqlite3", [&](std::uint64_t n) {
      ++chunks;
      throttle.update(n);
    });
    throttle.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!result) {
      std::fprintf(stderr, "download failed: %s\n", result.error().message.c_str());
      return 1;
    }
    rates.push_back(static_cast<double>(size) / 1048576.0 / seconds);
    std::printf("run %d: %.1f MB in %.3f s, %.0f MB/s, %llu chunks, %zu progress events\n", run + 1,
                static_cast<double>(size) / 1048576.0, seconds, rates.back(), static_cast<unsigned long long>(chunks),
                events);
  }
  std::sort(rates.begin(), rates.end());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("p50 %.0f MB/s, %zu progress events per download, peak RSS %.1f MB\n", rates[rates.size() / 2], events,
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
