// The typed part number's forms, and where the lenient and the strict
// readings part ways.
#include "app/common/part_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qm {
namespace {

// Puts each typed text through both typed_part_digits and part_number_of, so one row states which
// digits are kept and whether they fit a signed 64-bit number. The rows reach a single
// parameterised test body, while a separate test covers the prefix stripping of without_leading_c
// on its own.
struct PartNumberCase {
  std::string name;
  std::string text;
  std::optional<std::string> digits;   // typed_part_digits
  std::optional<std::int64_t> number;  // part_number_of
};

class TypedPartNumber : public testing::TestWithParam<PartNumberCase> {};

TEST_P(TypedPartNumber, DigitsAndNumber) {
  const auto& c = GetParam();
  auto digits = typed_part_digits(c.text);
  // The view is copied into an optional string so that both sides have one type, and a missing
  // result is compared as missing instead of being dereferenced.
  EXPECT_EQ(digits ? std::optional<std::string>(std::string(*digits)) : std::nullopt, c.digits);
  EXPECT_EQ(part_number_of(c.text), c.number);
}

// The lambda turns each row's name into the test's suffix, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, TypedPartNumber,
    testing::Values(PartNumberCase{"Bare", "2040", "2040", 2040}, PartNumberCase{"Prefixed", "C2040", "2040", 2040},
                    PartNumberCase{"LowerPrefix", "c007", "007", 7},
                    PartNumberCase{"TwoPrefixes", "CC12", std::nullopt, std::nullopt},
                    PartNumberCase{"PrefixAlone", "C", std::nullopt, std::nullopt},
                    PartNumberCase{"Empty", "", std::nullopt, std::nullopt},
                    PartNumberCase{"Signed", "C-5", std::nullopt, std::nullopt},
                    PartNumberCase{"Blank", " C12", std::nullopt, std::nullopt},
                    PartNumberCase{"Letters", "C12a", std::nullopt, std::nullopt},
                    PartNumberCase{"Largest", "C9223372036854775807", "9223372036854775807", INT64_MAX},
                    // Still a number to the full-text index, though no row's.
                    PartNumberCase{"BeyondInt64", "C9223372036854775808", "9223372036854775808", std::nullopt}),
    [](const testing::TestParamInfo<PartNumberCase>& info) { return info.param.name; });

TEST(WithoutLeadingC, FirstOrEvery) {
  EXPECT_EQ(without_leading_c("CcC7", LeadingC::first), "cC7");
  EXPECT_EQ(without_leading_c("CcC7", LeadingC::every), "7");
  EXPECT_EQ(without_leading_c("CCC", LeadingC::every), "");
  // Only leading letters go: the loop stops at the 7, so the C after it stays.
  EXPECT_EQ(without_leading_c("7C", LeadingC::every), "7C");
}

}  // namespace
}  // namespace qm
