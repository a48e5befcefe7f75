#pragma once

// A test suite that reads what the code under test logs: every event from
// DEBUG up goes to standard output without colour, and `captured` returns
// what one run wrote there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/logging/log_setup.h"

namespace qm::testing_support {

class DebugLogSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QM_LOG", "debug", 1);
    ::setenv("NO_COLOR", "1", 1);
    logging::init();
  }
  static std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace qm::testing_support
