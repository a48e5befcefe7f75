// The event the library code logs when it opens a library.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/logging/log_setup.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

class LogEvents : public testing::Test {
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

TEST_F(LogEvents, OpenIsLoggedWithPathSchemaAndTime) {
  const auto& lib = testing_support::generated("0003", 60, 3);
  const auto& legacy = testing_support::generated("legacy", 60, 3);
  const std::string out = captured([&] {
    EXPECT_TRUE(open_parts_db(lib.file).ok());
    EXPECT_TRUE(open_parts_db(legacy.file).ok());
    EXPECT_FALSE(open_parts_db(testing_support::temp_root() / "missing.sqlite3").ok());
  });
  EXPECT_NE(out.find(" INFO quillmar_parts_lib::db: opened parts db path=" + lib.file.string() +
                     " schema_version=\"0003\" elapsed_ms="),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("path=" + legacy.file.string() + " schema_version=\"legacy\""), std::string::npos) << out;
  EXPECT_EQ(out.find("missing.sqlite3"), std::string::npos) << "a failed open logs nothing";
}

}  // namespace
}  // namespace qm
