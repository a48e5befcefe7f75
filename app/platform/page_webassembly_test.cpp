// Whether the web view is asked to compile the page's WebAssembly up front,
// for each way the environment may already set the engine's tiers.
#include "app/platform/page_webassembly.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "tests/support/scoped_env.h"

namespace qm::platform {
namespace {

using testing_support::ScopedEnv;
using Values = std::array<const char*, kWebAssemblyTierVariables.size()>;  // nullptr: unset

struct TierCase {
  const char* name;
  Values before;
  bool asked;
  Values after;
};

void PrintTo(const TierCase& c, std::ostream* out) { *out << c.name; }

class PageWebAssembly : public ::testing::TestWithParam<TierCase> {};

TEST_P(PageWebAssembly, AllTiersOffUnlessTheUserSetAny) {
  const auto& c = GetParam();
  std::map<std::string, const char*> before;
  for (size_t i = 0; i < c.before.size(); ++i) before[kWebAssemblyTierVariables[i]] = c.before[i];
  ScopedEnv env(before);
  EXPECT_EQ(compile_webassembly_up_front(), c.asked);
  for (size_t i = 0; i < c.after.size(); ++i) {
    const char* name = kWebAssemblyTierVariables[i];
    const char* now = std::getenv(name);
    if (c.after[i]) {
      ASSERT_NE(now, nullptr) << name;
      EXPECT_STREQ(now, c.after[i]) << name;
    } else {
      EXPECT_EQ(now, nullptr) << name;
    }
  }
}

// The variables in kWebAssemblyTierVariables' order: IPInt, LLInt, OMG.
INSTANTIATE_TEST_SUITE_P(
    Table, PageWebAssembly,
    ::testing::Values(TierCase{"NoneSet", {nullptr, nullptr, nullptr}, true, {"0", "0", "0"}},
                      // A user who keeps one tier on is not overruled on the others.
                      TierCase{"UserKeptIPIntOn", {"1", nullptr, nullptr}, false, {"1", nullptr, nullptr}},
                      TierCase{"UserKeptLLIntOn", {nullptr, "1", nullptr}, false, {nullptr, "1", nullptr}},
                      TierCase{"UserKeptOMGOn", {nullptr, nullptr, "1"}, false, {nullptr, nullptr, "1"}},
                      TierCase{"UserSetAll", {"0", "1", "0"}, false, {"0", "1", "0"}},
                      TierCase{"UserSetAnEmptyValue", {"", nullptr, nullptr}, false, {"", nullptr, nullptr}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::platform
