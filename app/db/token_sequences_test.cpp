// The parts' kept tokens: that a generated library's tokens are read and
// fit its parts, and that tokens which do not give the index's own counts
// (content changed under an external content table) are not kept, the
// phrases then going to FTS5.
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
