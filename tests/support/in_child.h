#pragma once

// Runs a case's checks in a forked child, for code that sets process-wide
// state once (the logging facility, the panic hook, the environment). The
// "fast" death-test style forks the test process itself, so the child sees
// the parent's fixtures; the parent's check passes when the child exits 0,
// which it does when every check inside held.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace qm::testing_support {

inline void in_child(const std::function<void()>& body) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace qm::testing_support

// IN_CHILD({ checks... }): the checks, with the caller's variables by
// reference, in a child.
#define IN_CHILD(...) ::qm::testing_support::in_child([&] { __VA_ARGS__; })
