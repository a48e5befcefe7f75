// The UTF-8 check behind every text column read.
#include "app/db/sqlite.h"

#include <gtest/gtest.h>

#include "app/common/utf8.h"

namespace qm {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

class Utf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, TellsWellFormedText) { EXPECT_EQ(utf8::is_valid(GetParam().bytes), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    testing::Values(Utf8Case{"Ascii", "RC0402FR-0710KL thick film", true}, Utf8Case{"Empty", "", true},
                    Utf8Case{"OhmAndPlusMinus", "10k\xCE\xA9 \xC2\xB1" "1% 0402", true},
                    Utf8Case{"FourByte", "\xF0\x9F\x94\x8C plug", true},
                    Utf8Case{"StrayContinuation", "abcdefgh\x80", false},
                    Utf8Case{"LeadByteAtEnd", "abcdefghijklmnop\xE2\x82", false},
                    Utf8Case{"Overlong", "\xC0\xAF", false}, Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                    Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false}, Utf8Case{"InvalidByte", "mfr\xFF", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
