#include "app/common/text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("\u3000\u2028 a b\u0085\u00a0"), "a b");
  EXPECT_EQ(trim_white_space("\u200b x"), "\u200b x");  // zero-width space is not White_Space
  EXPECT_EQ(trim_white_space(" \t "), "");
  EXPECT_EQ(split_white_space("a\u202fb").size(), 2u);
}

TEST(WhiteSpace, RemovesAsciiAndUnicodeBlanks) {
  EXPECT_EQ(trim_white_space(" \t x y \n"), "x y");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80" "C12" "\xC2\xA0"), "C12");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80"), "");
}

TEST(ParseInt64, WholeSignedDecimalWithinRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  for (const auto& c : {Case{"0", 0}, Case{"+7", 7}, Case{"-5", -5}, Case{"007", 7},
                        Case{"9223372036854775807", INT64_MAX}, Case{"-9223372036854775808", INT64_MIN},
                        Case{"9223372036854775808", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                        Case{"+-1", std::nullopt}, Case{"12x", std::nullopt}, Case{" 12", std::nullopt}}) {
    EXPECT_EQ(parse_int64(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace qm
