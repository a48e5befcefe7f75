// Which library keys may become file names.
#include "app/db/library_key.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Runs check_library_key over a table of keys, each row becoming a test of its own. The body
// compares the verdict and, for a refused key, the whole error text, so the key must come back
// unchanged.
struct KeyCase {
  const char* name;
  std::string key;
  bool accepted;
};

class LibraryKey : public testing::TestWithParam<KeyCase> {};

TEST_P(LibraryKey, AcceptsOnlyPlainFileNames) {
  const auto& c = GetParam();
  const Status st = check_library_key(c.key);
  EXPECT_EQ(st.ok(), c.accepted);
  if (!c.accepted) {
    EXPECT_EQ(st.error(), "Invalid library key: " + c.key);
  }
}

// The Nul row passes a length of 3, since a plain literal would end at "a" and be accepted.
INSTANTIATE_TEST_SUITE_P(
    Keys, LibraryKey,
    testing::Values(KeyCase{"Catalog", "qm-catalog-top100k", true}, KeyCase{"Dots", "lib.v2_final", true},
                    KeyCase{"Slash", "a/b", false},
                    KeyCase{"Backslash", "a\\b", false}, KeyCase{"Traversal", "..", false},
                    KeyCase{"TraversalInName", "x..y", false}, KeyCase{"Colon", "C:lib", false},
                    KeyCase{"Nul", std::string("a\0b", 3), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
