// Whether the web view is asked to compile the page's WebAssembly up front,
// for each way the environment may already set the engine's interpreters.
#include "app/platform/page_webassembly.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "tests/support/scoped_env.h"

namespace qm::platform {
namespace {

using testing_support::ScopedEnv;

struct WasmCase {
  const char* name;
  const char* ipint_before;  // nullptr: unset
  const char* llint_before;
  bool asked;
  const char* ipint_after;
  const char* llint_after;
};

void PrintTo(const WasmCase& c, std::ostream* out) { *out << c.name; }

void expect_value(const char* name, const char* expected) {
  const char* now = std::getenv(name);
  if (expected) {
    ASSERT_NE(now, nullptr) << name;
    EXPECT_STREQ(now, expected) << name;
  } else {
    EXPECT_EQ(now, nullptr) << name;
  }
}

class PageWebAssembly : public ::testing::TestWithParam<WasmCase> {};

TEST_P(PageWebAssembly, BothInterpretersOffUnlessTheUserSetEither) {
  const auto& c = GetParam();
  const auto [ipint, llint] = kWebAssemblyInterpreterVariables;
  ScopedEnv env(std::map<std::string, const char*>{{ipint, c.ipint_before}, {llint, c.llint_before}});
  EXPECT_EQ(compile_webassembly_up_front(), c.asked);
  expect_value(ipint, c.ipint_after);
  expect_value(llint, c.llint_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageWebAssembly,
    ::testing::Values(WasmCase{"NeitherSet", nullptr, nullptr, true, "0", "0"},
                      // Keeping a user's interpreter on means not turning the other off behind their back.
                      WasmCase{"UserKeptIPIntOn", "1", nullptr, false, "1", nullptr},
                      WasmCase{"UserKeptLLIntOn", nullptr, "1", false, nullptr, "1"},
                      WasmCase{"UserSetBoth", "0", "1", false, "0", "1"},
                      WasmCase{"UserSetAnEmptyValue", "", nullptr, false, "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::platform
