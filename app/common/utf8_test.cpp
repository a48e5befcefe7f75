#include "app/common/utf8.h"

#include <gtest/gtest.h>

namespace qm::utf8 {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string lossy;
};

const std::string kFffd = "\xEF\xBF\xBD";

class Utf8Cases : public testing::TestWithParam<Case> {};

TEST_P(Utf8Cases, ValidityAndReplacement) {
  const Case& c = GetParam();
  EXPECT_EQ(is_valid(c.bytes), c.valid);
  EXPECT_EQ(to_text_lossy(c.bytes), c.lossy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Cases,
    testing::Values(Case{"Ascii", "abc", true, "abc"}, Case{"TwoByte", "\xC2\xB5", true, "\xC2\xB5"},
                    Case{"ThreeByte", "\xE2\x80\x94", true, "\xE2\x80\x94"},
                    Case{"FourByte", "\xF0\x9F\x94\xA7", true, "\xF0\x9F\x94\xA7"},
                    Case{"LoneContinuation", "a\x80z", false, "a" + kFffd + "z"},
                    Case{"Overlong", "\xC0\xAF", false, kFffd + kFffd},
                    Case{"Surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd},
                    Case{"TruncatedAtEnd", "ab\xE2\x80", false, "ab" + kFffd},
                    Case{"TruncatedThenAscii", "\xF0\x9F\x94z", false, kFffd + "z"},
                    Case{"BeyondUnicode", "\xF5\x80", false, kFffd + kFffd}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace qm::utf8
