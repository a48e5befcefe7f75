#pragma once

// Test helper: how far a piece of code raises the process's peak resident
// memory (VmHWM), to check that reading an answer costs about its cap and
// no more, and what the process holds now (VmRSS). The peak is reset to the
// current resident size first (Linux's /proc/self/clear_refs), so what
// earlier tests left behind does not hide the growth. Run it in a child (in_child.h): the reset and the peak belong
// to the whole process. Sanitizer builds keep freed memory in quarantine
// and shadow every byte, so their figures say nothing: measures_memory() is
// false there and callers skip the check.

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace qm::testing_support {

inline constexpr bool measures_memory() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

// The figure of line `field` ("VmHWM:") of /proc/self/status in bytes, 0
// when it cannot be read.
inline std::uint64_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;  // given in kB
  }
  return 0;
}

// VmHWM: the peak resident memory.
inline std::uint64_t peak_resident_bytes() { return status_bytes("VmHWM:"); }

// VmRSS: what the process holds now.
inline std::uint64_t resident_bytes() { return status_bytes("VmRSS:"); }

// The rise of the peak resident memory while `run` runs.
inline std::uint64_t peak_growth_bytes(const std::function<void()>& run) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const std::uint64_t before = peak_resident_bytes();
  run();
  const std::uint64_t after = peak_resident_bytes();
  return after > before ? after - before : 0;
}

}  // namespace qm::testing_support
