#pragma once

// A bound on the time one piece of work takes, for the tests whose bound the
// behaviour itself names (reading a text at its size cap, say). Sanitizer
// and unoptimised builds run the same code many times slower, so their
// figures say nothing: there the bound is not checked, as peak_memory.h
// skips its figures. In every build the work runs in a child that an alarm
// ends long past the bound, so work that grows with the square of its input
// fails the case instead of holding it for hours.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "tests/support/in_child.h"

namespace qm::testing_support {

inline constexpr bool measures_time() {
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
  return false;
#else
  return true;
#endif
}

// Runs `work` once, in a child, and expects it to end within `bound`.
inline void expect_within(std::chrono::milliseconds bound, const std::function<void()>& work) {
  using std::chrono::seconds;
  const seconds alarm_after = std::max(std::chrono::duration_cast<seconds>(bound) * 5 + seconds(10),
                                       measures_time() ? seconds(0) : seconds(180));
  IN_CHILD({
    ::alarm(static_cast<unsigned>(alarm_after.count()));
    const auto started = std::chrono::steady_clock::now();
    work();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (measures_time()) {
      EXPECT_LE(took, bound) << "took " << took.count() << " ms";
    }
  });
}

}  // namespace qm::testing_support
