// What the dispatcher logs around a body: the span its row names with the
// row's fields, the failure once inside it, and nothing for a row without a
// log target or for arguments that cannot be read.
#include "app/lib/command_log.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/debug_log.h"
#include "tests/support/dispatch.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class CommandLogging : public testing_support::DebugLogSuite {};

TEST_F(CommandLogging, AFailureIsOneErrorInsideTheRowsSpan) {
  AppState state;
  const std::string out = captured([&] {
    auto answer = testing_support::dispatch(state, "delete_library", {{"key", "../x"}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Invalid library key: ../x");
  });
  EXPECT_EQ(out.find("ERROR delete_library{key=\"../x\"}: quillmar_parts_lib::commands: error=Invalid library key: ../x\n"),
            out.rfind("ERROR "))
      << out;
  EXPECT_EQ(count_of(out, "ERROR "), 1u) << out;
}

// A word its row reads into an enum still shows in the span as sent.
TEST_F(CommandLogging, AClosedWordShowsInTheSpanAsItsText) {
  AppState state;
  const std::string out = captured([&] {
    auto answer = testing_support::dispatch(
        state, "import_part",
        {{"lcscId", "C1"}, {"scope", "global"}, {"projectDir", nullptr}, {"symbolText", "s"}, {"symbolName", "CON"},
         {"footprintText", "f"}, {"footprintName", "F"}, {"hasModel", false}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Invalid symbol name: CON");
  });
  EXPECT_NE(out.find("ERROR import_part{lcsc=\"C1\" scope=\"global\"}: quillmar_parts_lib::commands: "
                     "error=Invalid symbol name: CON\n"),
            std::string::npos)
      << out;
}

TEST_F(CommandLogging, ARowWithoutATargetLogsNoFailure) {
  AppState state;
  state.libraries["bad"] =
      testing_support::open_damaged_copy(testing_support::generated("0003", 60, 3).file, "damaged-counts.sqlite3");
  const std::string out = captured([&] {
    auto answer = testing_support::dispatch(state, "get_categories", {{"library", "bad"}});
    ASSERT_FALSE(answer.ok());
    // The failed query marks the library damaged, and the answer names it.
    EXPECT_EQ(answer.error(),
              "The parts library bad cannot be read (database disk image is malformed); delete it or download it "
              "again in Settings");
  });
  EXPECT_EQ(out.find("ERROR "), std::string::npos) << out;
  EXPECT_EQ(out.find("get_categories"), std::string::npos) << out;
}

TEST_F(CommandLogging, UnreadableArgumentsLogNothing) {
  AppState state;
  const std::string out = captured([&] {
    auto answer = testing_support::dispatch(state, "delete_library", {{"key", 5}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "invalid args `key` for command `delete_library`: invalid type: integer `5`, expected a string");
  });
  EXPECT_EQ(out.find("delete_library"), std::string::npos) << out;
}

}  // namespace
}  // namespace qm
