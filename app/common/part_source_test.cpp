// The part sources' texts both ways.
#include "app/common/part_source.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Checks that to_string and parse_part_source undo each other for the three sources, and that
// matching is exact: a capital, an empty text or a trailing blank names none.
TEST(PartSourceText, EachSourceReadsBackAndOtherTextsNameNone) {
  for (PartSource source : {PartSource::jlc, PartSource::mouser, PartSource::digikey}) {
    EXPECT_EQ(parse_part_source(to_string(source)), source) << to_string(source);
  }
  EXPECT_EQ(to_string(PartSource::jlc), "jlc");
  for (const char* other : {"Mouser", "", "lcsc", "digikey "}) EXPECT_EQ(parse_part_source(other), std::nullopt) << other;
}

}  // namespace
}  // namespace qm
