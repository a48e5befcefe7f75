// The events the search commands log: every search, and a facet failure
// inside its command's span.
#include <gtest/gtest.h>

#include <regex>

#include "app/commands/search_commands.h"
#include "tests/support/debug_log.h"
#include "tests/support/dispatch.h"
#include "tests/support/test_library.h"

// Argument records name only the members a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm {
namespace {

// Runs commands while their log output is captured as text, then looks for the expected lines in
// it. Results are checked apart from the text, so a command that fails and a line that is missing
// show as different failures. The searches call search_parts directly, while the facet query goes
// through dispatch with named arguments.
class LogEvents : public testing_support::DebugLogSuite {};

TEST_F(LogEvents, EverySearchIsLoggedWithItsRowCount) {
  AppState state;
  state.libraries["main"] = testing_support::open_generated("0003", 60, 3);
  const std::string out = captured([&] {
    EXPECT_TRUE(search_parts(state, {.query = "  resistor ", .limit = 3}).ok());
    EXPECT_TRUE(search_parts(state, {.query = "   "}).ok());
    EXPECT_TRUE(search_parts(state, {.query = "x", .library = "not-open"}).ok());
  });
  // The query is logged as sent, blanks included: two before the word, one after it, then the
  // separator. Only the elapsed time is matched loosely, as it differs between runs.
  EXPECT_TRUE(std::regex_search(out, std::regex("DEBUG quillmar_parts_lib::commands: search query=  resistor  rows=3 elapsed_ms=[0-9]+\n")))
      << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("search query=    rows=0 elapsed_ms=[0-9]+\n"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("search query=x rows=0 elapsed_ms=[0-9]+\n"))) << out;
}

TEST_F(LogEvents, FacetFailureIsOneErrorInsideTheSpan) {
  AppState state;
  state.libraries["bad"] =
      testing_support::open_damaged_copy(testing_support::generated("0003", 60, 3).file, "damaged-facets.sqlite3");
  // Starts as a success, so the failure checked below can only come from the dispatched command.
  Result<Json> answer = Json();
  const std::string out = captured([&] {
    answer = testing_support::dispatch(state, "get_spec_value_facets",
                                       {{"library", "bad"}, {"key", "Tolerance"}, {"query", "1%"}});
  });
  // The damaged library is named in the message.
  const std::string message =
      "The parts library bad cannot be read (database disk image is malformed); delete it or download it again in "
      "Settings";
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), message);
  // An optional argument that was sent is logged as Some(...), one left out as None, and the
  // required key as plain quoted text.
  EXPECT_NE(out.find("ERROR get_spec_value_facets{library=Some(\"bad\") key=\"Tolerance\" query=Some(\"1%\") "
                     "manufacturer=None category=None subcategory=None package=None}: quillmar_parts_lib::commands: "
                     "error=" + message + "\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace qm
