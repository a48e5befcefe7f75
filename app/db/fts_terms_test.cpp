// How a quoted string of an FTS5 query is cut into words, as FTS5 cuts it.
#include "app/db/fts_terms.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qm {
namespace {

struct PhraseCase {
  const char* name;
  const char* term;
  // When this is empty the test expects no result at all, and `prefix` is then not looked at.
  std::vector<std::string> words;  // empty: not a phrase of several words
  bool prefix = false;
  bool latin1_signs = false;  // as under unicode61
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of the struct's raw bytes.
void PrintTo(const PhraseCase& c, std::ostream* os) { *os << c.name; }

class PhraseWordsOf : public testing::TestWithParam<PhraseCase> {};

TEST_P(PhraseWordsOf, CutsAsFts5CutsAsciiText) {
  const auto got = phrase_words(GetParam().term, GetParam().latin1_signs);
  // Returns before the checks below, which would dereference an empty optional.
  if (GetParam().words.empty()) {
    EXPECT_FALSE(got.has_value());
    return;
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->words, GetParam().words);
  EXPECT_EQ(got->last_is_prefix, GetParam().prefix);
}

// A phrase needs two words, so "1%" with its single word gives nothing. In "0.1uF" the dot
// separates and the capital is folded, giving 0 and 1uf. "±0.5" is refused by default, but with
// `latin1_signs` the sign only separates; µ counts as a letter even then, so that string is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Terms, PhraseWordsOf,
    testing::Values(PhraseCase{"prefix", "\"SOT-2\"*", {"sot", "2"}, true},
                    PhraseCase{"whole", "\"0.1uF\"", {"0", "1uf"}, false},
                    PhraseCase{"three_words", "\"sot-23-3\"*", {"sot", "23", "3"}, true},
                    PhraseCase{"repeated", "\"1-1\"", {"1", "1"}, false},
                    PhraseCase{"signs_at_the_ends", "\"(1/4W)\"", {"1", "4w"}, false},
                    PhraseCase{"star_after_a_sign", "\"1/4-\"*", {"1", "4"}, true},
                    PhraseCase{"underscore_separates", "\"a_b\"", {"a", "b"}, false},
                    PhraseCase{"one_word", "\"0402\"", {}},
                    PhraseCase{"one_word_between_signs", "\"1%\"*", {}},
                    PhraseCase{"outside_ascii", "\"±0.5\"*", {}},
                    PhraseCase{"latin1_signs_under_unicode61", "\"±0.5°\"*", {"0", "5"}, true, true},
                    PhraseCase{"latin1_letters_under_unicode61", "\"µ0.5\"", {}, false, true},
                    PhraseCase{"quote_inside", "\"a\"b\"", {}},
                    PhraseCase{"bare_word", "sot*", {}},
                    PhraseCase{"no_words", "\"-/\"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
