// The events the library code logs: the open, every search, and a facet
// failure inside its command's span.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/commands/search_commands.h"
#include "app/db/test_library.h"
#include "app/logging/log_setup.h"

// Argument records name only the members a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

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

TEST_F(LogEvents, EverySearchIsLoggedWithItsRowCount) {
  AppState state;
  state.libraries["main"] = testing_support::open_generated("0003", 60, 3);
  const std::string out = captured([&] {
    EXPECT_TRUE(search_parts(state, {.query = "  resistor ", .limit = 3}).ok());
    EXPECT_TRUE(search_parts(state, {.query = "   "}).ok());
    EXPECT_TRUE(search_parts(state, {.query = "x", .library = "not-open"}).ok());
  });
  EXPECT_TRUE(std::regex_search(out, std::regex("DEBUG quillmar_parts_lib::commands: search query=  resistor  rows=3 elapsed_ms=[0-9]+\n")))
      << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("search query=    rows=0 elapsed_ms=[0-9]+\n"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("search query=x rows=0 elapsed_ms=[0-9]+\n"))) << out;
}

TEST_F(LogEvents, FacetFailureIsOneErrorInsideTheSpan) {
  const auto path = testing_support::temp_root() / "damaged-facets.sqlite3";
  std::filesystem::copy_file(testing_support::generated("0003", 60, 3).file, path,
                             std::filesystem::copy_options::overwrite_existing);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    const std::string junk(3000, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  AppState state;
  state.libraries["bad"] = std::make_shared<PartsDb>(SqliteDb(raw), kSourceColumns, true);
  Result<Json> answer = Json();
  const std::string out = captured([&] {
    answer = get_spec_value_facets(state, std::string("bad"), "Tolerance", std::string("1%"), {});
  });
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "database disk image is malformed");
  EXPECT_NE(out.find("ERROR get_spec_value_facets{library=Some(\"bad\") key=\"Tolerance\" query=Some(\"1%\") "
                     "manufacturer=None category=None subcategory=None package=None}: quillmar_parts_lib::commands: "
                     "error=database disk image is malformed\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace qm
