// Placeholder until the log file and panic report land.
#include <cstdlib>
#include <cstdio>

#include "app/logging/log_setup.h"

namespace qm::logging {

void install_panic_hook() {}
void panic(std::string_view message) {
  std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}
void init() {}
void setup(const std::vector<std::string>&) {}
std::filesystem::path log_dir() { return std::filesystem::temp_directory_path(); }
std::string read_tail(const std::filesystem::path&, std::uint64_t) { return ""; }

}  // namespace qm::logging
