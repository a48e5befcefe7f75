// The parts' kept tokens: how a quoted string is cut into words, that a
// generated library's tokens are read and fit its parts, and that tokens
// which do not give the index's own counts (content changed under an
// external content table) are not kept, the phrases then going to FTS5.
#include "app/db/token_sequences.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/db/cached_answers.h"
#include "app/db/derived_search.h"
#include "app/db/open_parts_db.h"
#include "app/db/word_start_sets.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

struct PhraseCase {
  const char* name;
  const char* term;
  std::vector<std::string> words;  // empty: not a phrase of several words
  bool prefix = false;
  bool latin1_signs = false;  // as under unicode61
};

void PrintTo(const PhraseCase& c, std::ostream* os) { *os << c.name; }

class PhraseWordsOf : public testing::TestWithParam<PhraseCase> {};

TEST_P(PhraseWordsOf, CutsAsFts5CutsAsciiText) {
  const auto got = phrase_words(GetParam().term, GetParam().latin1_signs);
  if (GetParam().words.empty()) {
    EXPECT_FALSE(got.has_value());
    return;
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->words, GetParam().words);
  EXPECT_EQ(got->last_is_prefix, GetParam().prefix);
}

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

TEST(TokenSequences, AGeneratedLibrarysTokensFitItsParts) {
  auto db = testing_support::open_generated("0003", 5000, 1);
  warm_up_library(*db);
  const auto search = db->derived();
  ASSERT_NE(search, nullptr);
  const DerivedData& d = search->data();
  ASSERT_TRUE(has_token_sequences(d));
  // Every word has its id, the most frequent one 1, no two the same.
  std::vector<bool> seen(d.word_token.size() + 1, false);
  for (const std::uint32_t id : d.word_token) {
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, d.word_token.size());
    EXPECT_FALSE(seen[id]);
    seen[id] = true;
  }
  EXPECT_LT(d.token_bytes.size(), d.part_count() * 64) << "a few bytes a token";
}

// A full-text table over content of its own, changed after it was indexed:
// the rows no longer tokenize into what the index holds, so the tokens are
// not kept and the phrases answer as FTS5 answers them.
TEST(TokenSequences, ContentChangedUnderTheIndexIsNotKept) {
  testing_support::TempDir dir;
  const auto file = dir / "external.sqlite3";
  std::filesystem::copy_file(testing_support::generated("0003", 5000, 1).file, file);
  testing_support::run_sql(
      file,
      "CREATE TABLE fts_text(lcsc, mfr, description, manufacturer, package, category, subcategory);"
      "INSERT INTO fts_text(rowid, lcsc, mfr, description, manufacturer, package, category, subcategory) "
      "SELECT rowid, lcsc, mfr, description, manufacturer, package, category, subcategory FROM parts_fts;"
      "CREATE VIRTUAL TABLE ext_fts USING fts5(lcsc, mfr, description, manufacturer, package, category, "
      "subcategory, prefix='2 3', content='fts_text');"
      "INSERT INTO ext_fts(ext_fts) VALUES('rebuild');"
      "DROP TABLE parts_fts; ALTER TABLE ext_fts RENAME TO parts_fts;"
      "UPDATE fts_text SET description = 'SOT-23 USB-C 0.1uF' WHERE rowid % 3 = 0;");
  auto db = open_parts_db(file);
  ASSERT_TRUE(db.ok()) << db.error();
  warm_up_library(**db);
  const auto search = (*db)->derived();
  ASSERT_NE(search, nullptr);
  EXPECT_FALSE(has_token_sequences(search->data()));
  for (const std::string fts : {"\"SOT-23\"*", "\"usb-c\"", "\"0.1\"*", "\"0.1uF\" \"sot-2\"*"}) {
    auto got = search->matches(**db, fts);
    auto want = read_full_text_parts(**db, search->data().lcsc, fts);
    ASSERT_TRUE(got.ok() && want.ok()) << fts;
    ASSERT_TRUE(got->has_value() && want->has_value()) << fts;
    EXPECT_TRUE(***got == **want) << fts;
  }
}

}  // namespace
}  // namespace qm
