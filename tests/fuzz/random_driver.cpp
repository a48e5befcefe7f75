// A seeded random fuzzing driver for the fuzz targets when libFuzzer is not
// at hand (g++ builds): it starts from the seed files given, mutates them
// (byte changes, inserted tokens from the target's dictionary, cut and
// repeated runs, deep nesting) and runs each input through the target,
// for a set time. A crash is the sanitizers' report; an input that takes
// longer than the hang limit aborts the run after writing it to
// "hang-<n>.input". At the end it prints the figures.
//
//   <target> [--seconds N] [--seed N] [--max-len N] [--hang-seconds N] [SEED_FILE_OR_DIR...]
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The target's own tokens worth inserting whole.
extern const std::vector<std::string> kFuzzDictionary;

namespace {

std::atomic<std::uint64_t> g_started_ns{0};
std::atomic<bool> g_running{true};
std::string g_current;  // the input being run, for the hang report

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::vector<std::string> read_seeds(const std::vector<std::string>& paths) {
  std::vector<std::string> seeds;
  auto add = [&](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    seeds.push_back(text.str());
  };
  for (const auto& p : paths) {
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p)) add(e.path());
    } else {
      add(p);
    }
  }
  if (seeds.empty()) seeds.push_back("");
  return seeds;
}

std::string mutate(std::string s, std::mt19937_64& rng, std::size_t max_len) {
  auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
  const int steps = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 9) {
      case 0:  // change a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 1:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 2:  // insert a random byte
        s.insert(pick(s.size() + 1), 1, static_cast<char>(rng()));
        break;
      case 3:  // cut a run
        if (!s.empty()) {
          const std::size_t at = pick(s.size());
          s.erase(at, pick(s.size() - at) + 1);
        }
        break;
      case 4:  // repeat a run
        if (!s.empty()) {
          const std::size_t at = pick(s.size());
          const std::string run = s.substr(at, pick(64) + 1);
          const std::size_t times = 1 + pick(rng() % 4 == 0 ? 2000 : 8);
          std::string many;
          for (std::size_t k = 0; k < times && many.size() < max_len; ++k) many += run;
          s.insert(at, many);
        }
        break;
      case 5:
      case 6:  // insert a dictionary token
        if (!kFuzzDictionary.empty()) s.insert(pick(s.size() + 1), kFuzzDictionary[pick(kFuzzDictionary.size())]);
        break;
      case 7: {  // nest deeply with a token's first byte and its partner
        static const char* kPairs[] = {"[]", "{}", "()", "\"\""};
        const char* pair = kPairs[pick(4)];
        const std::size_t depth = 1 + pick(rng() % 3 == 0 ? 100000 : 300);
        const std::size_t at = pick(s.size() + 1);
        s.insert(at, std::string(depth, pair[0]));
        if (rng() % 2) s.append(std::string(depth, pair[1]));
        break;
      }
      case 8:  // truncate
        s.resize(pick(s.size() + 1));
        break;
    }
  }
  if (s.size() > max_len) s.resize(max_len);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 600;
  std::uint64_t seed = 1;
  std::size_t max_len = 200000;
  double hang_seconds = 20;
  std::vector<std::string> seed_paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : "0"; };
    if (arg == "--seconds") seconds = std::atof(next());
    else if (arg == "--seed") seed = std::strtoull(next(), nullptr, 10);
    else if (arg == "--max-len") max_len = std::strtoull(next(), nullptr, 10);
    else if (arg == "--hang-seconds") hang_seconds = std::atof(next());
    else seed_paths.push_back(arg);
  }
  const std::vector<std::string> seeds = read_seeds(seed_paths);
  std::mt19937_64 rng(seed);

  std::thread watchdog([&] {
    while (g_running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const std::uint64_t started = g_started_ns;
      if (started && now_ns() - started > static_cast<std::uint64_t>(hang_seconds * 1e9)) {
        std::ofstream("hang-" + std::to_string(seed) + ".input", std::ios::binary) << g_current;
        std::fprintf(stderr, "HANG: an input ran longer than %.0f s (written to hang-%llu.input)\n", hang_seconds,
                     static_cast<unsigned long long>(seed));
        std::abort();
      }
    }
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::uint64_t runs = 0, total_bytes = 0, slowest_ns = 0;
  std::size_t longest = 0;
  for (const auto& s : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  while (std::chrono::steady_clock::now() < deadline) {
    std::string input = mutate(seeds[rng() % seeds.size()], rng, max_len);
    if (rng() % 4 == 0) input = mutate(std::move(input), rng, max_len);  // stacked mutations
    g_current = input;
    const std::uint64_t start = now_ns();
    g_started_ns = start;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    g_started_ns = 0;
    const std::uint64_t took = now_ns() - start;
    slowest_ns = std::max(slowest_ns, took);
    longest = std::max(longest, input.size());
    total_bytes += input.size();
    ++runs;
  }
  g_running = false;
  watchdog.join();
  std::printf("runs=%llu seconds=%.0f seed=%llu longest_input=%zu mean_input=%llu slowest_ms=%.1f\n",
              static_cast<unsigned long long>(runs), seconds, static_cast<unsigned long long>(seed), longest,
              static_cast<unsigned long long>(runs ? total_bytes / runs : 0), slowest_ns / 1e6);
  return 0;
}
