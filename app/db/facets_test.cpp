// The facet catalogue's numeric/enum threshold, over a library that holds
// only the catalogue.
#include "app/db/facets.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/test_library.h"

namespace qm {
namespace {

using testing_support::temp_root;

// A library holding only a facet catalogue, for the kind threshold.
std::shared_ptr<PartsDb> catalog_only(const std::string& rows) {
  // The path is the same on each call, so a file left by an earlier call is removed first;
  // otherwise CREATE TABLE would fail on the existing tables.
  const auto path = temp_root() / "threshold.sqlite3";
  std::filesystem::remove(path);
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  // `rows` is pasted in as the VALUES list, so it must be valid SQL tuples in the column order of
  // facet_catalog.
  const std::string sql =
      "CREATE TABLE meta (key, value); INSERT INTO meta VALUES ('schema_version', '0003');"
      "CREATE TABLE categories (id INTEGER PRIMARY KEY, category, subcategory);"
      "INSERT INTO categories VALUES (1, 'C', 'S1'), (2, 'C', 'S2');"
      "CREATE TABLE facet_catalog (category_id, key, kind, unit, part_count);"
      "INSERT INTO facet_catalog VALUES " + rows + "; PRAGMA journal_mode=WAL;";
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);
  auto db = open_parts_db(path);
  EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message);
  // Null after a failed open, which the test's ASSERT_TRUE turns into a stop before the pointer is
  // used.
  return db.ok() ? *db : nullptr;
}

TEST(CategoryFacets, KindThreshold) {
  // Sixty has 35 + 25 = 60 numeric parts of 100 and just reaches the threshold; FiftyNine has 59
  // of 100 and misses it. Zero has no parts, so its share is NULL and it falls to enum.
  auto db = catalog_only(
      "(1, 'Sixty', 'numeric', 'V', 35), (2, 'Sixty', 'numeric', NULL, 25), (1, 'Sixty', 'enum', NULL, 40),"
      "(1, 'FiftyNine', 'numeric', 'A', 59), (2, 'FiftyNine', 'enum', 'B', 41),"
      "(1, 'Zero', 'numeric', 'Hz', 0), (2, 'Zero', 'enum', NULL, 0)");
  ASSERT_TRUE(db);
  auto rows = query_category_facets(*db, "C", std::nullopt);
  ASSERT_TRUE(rows.ok()) << rows.error();
  Json got = Json::array();
  for (const auto& r : *rows) got.push_back(to_json(r));
  // The two keys with 100 parts tie and are ordered by name. FiftyNine's unit is "B", the greater
  // of "A" and "B".
  EXPECT_EQ(got, Json::parse(R"([{"key":"FiftyNine","kind":"enum","unit":"B","part_count":100},
                                 {"key":"Sixty","kind":"numeric","unit":"V","part_count":100},
                                 {"key":"Zero","kind":"enum","unit":"Hz","part_count":0}])"));
  // Narrowed to S2, the counts are 41, 25 and 0, so FiftyNine leads by count and no longer by
  // name.
  auto one = query_category_facets(*db, "C", std::string("S2"));
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one->size(), 3u);
  EXPECT_EQ((*one)[0].key, "FiftyNine");
  EXPECT_EQ((*one)[0].part_count, 41);
}

}  // namespace
}  // namespace qm
