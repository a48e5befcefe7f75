// The event the library code logs when it opens a library.
#include <gtest/gtest.h>

#include "tests/support/debug_log.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

// Opens two generated libraries and one missing file inside a single capture, then searches the
// captured text for what each open should have left there.
class LogEvents : public testing_support::DebugLogSuite {};

TEST_F(LogEvents, OpenIsLoggedWithPathSchemaAndTime) {
  const auto& lib = testing_support::generated("0003", 60, 3);
  const auto& legacy = testing_support::generated("legacy", 60, 3);
  const std::string out = captured([&] {
    EXPECT_TRUE(open_parts_db(lib.file).ok());
    EXPECT_TRUE(open_parts_db(legacy.file).ok());
    EXPECT_FALSE(open_parts_db(testing_support::temp_root() / "missing.sqlite3").ok());
  });
  // The expected text stops at elapsed_ms= because the time differs from run to run.
  EXPECT_NE(out.find(" INFO quillmar_parts_lib::db: opened parts db path=" + lib.file.string() +
                     " schema_version=\"0003\" elapsed_ms="),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("path=" + legacy.file.string() + " schema_version=\"legacy\""), std::string::npos) << out;
  // The file name is searched for rather than the event, which the two successful opens put in the
  // same text.
  EXPECT_EQ(out.find("missing.sqlite3"), std::string::npos) << "a failed open logs nothing";
}

}  // namespace
}  // namespace qm
