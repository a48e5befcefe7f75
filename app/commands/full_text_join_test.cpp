// The two ways a full-text statement reaches its parts (the lcsc column, or
// the rowid once the warm-up found them equal) give the same answers, byte
// for byte, and a library whose rowids differ keeps the lcsc column.
#include <gtest/gtest.h>

#include "app/commands/search_commands.h"
#include "app/common/json_write.h"
#include "tests/support/test_library.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm {
namespace {

using testing_support::library_from_sql;
using testing_support::open_generated;

// Every full-text command of the page, with sorts, pages and filters.
std::vector<std::string> full_text_answers(AppState& state) {
  std::vector<std::string> out;
  const auto keep = [&](const Result<Json>& r) {
    EXPECT_TRUE(r.ok()) << r.error();
    out.push_back(r.ok() ? json_value_text(*r) : "failed: " + r.error().message);
  };
  const FilterSet none{};
  const FilterSet capacitors{.category = "Capacitors"};
  const FilterSet mlcc{.category = "Capacitors", .subcategory = "Multilayer Ceramic Capacitors MLCC - SMD/SMT"};
  for (const char* word : {"resistor", "0402", "x7r 0603", "dual", "10k"}) {
    for (const std::optional<SortKey>& sort : {std::optional<SortKey>{}, std::optional(SortKey::stock_desc), std::optional(SortKey::price_asc), std::optional(SortKey::mpn_asc)}) {
      for (std::int64_t offset : {0, 100}) {
        keep(search_parts(state, {.query = word, .limit = 100, .offset = offset, .sort = sort}));
      }
      keep(search_parts(state, {.query = word, .limit = 50, .sort = sort, .filters = mlcc}));
    }
    for (const FilterSet* f : {&none, &capacitors, &mlcc}) {
      keep(get_categories(state, {}, std::string(word), *f));
      keep(get_packages(state, {}, std::string(word), *f));
      keep(get_manufacturers(state, {}, std::string(word), *f));
      keep(get_spec_value_facets(state, {}, "Tolerance", std::string(word), *f));
      keep(get_spec_value_facets(state, {}, "Voltage Rated", std::string(word), *f));
    }
  }
  return out;
}

TEST(FullTextJoin, RowidJoinAnswersExactlyAsTheLcscColumn) {
  auto db = open_generated("0003", 5000, 6);
  ASSERT_EQ(db->full_text_condition(), "p.lcsc = CAST(fts.lcsc AS INTEGER)");
  AppState state;
  state.libraries["main"] = db;
  const auto by_lcsc = full_text_answers(state);

  db->warm_up();
  ASSERT_EQ(db->full_text_condition(), "p.lcsc = fts.rowid");
  db->answers().clear();  // the second round must run the rowid statements, not repeat the first
  const auto by_rowid = full_text_answers(state);
  ASSERT_EQ(by_rowid.size(), by_lcsc.size());
  std::size_t with_rows = 0;
  for (std::size_t i = 0; i < by_lcsc.size(); ++i) {
    EXPECT_EQ(by_rowid[i], by_lcsc[i]) << "answer " << i;
    with_rows += by_lcsc[i].size() > 2;
  }
  EXPECT_GT(with_rows, by_lcsc.size() / 2);  // the cases are not all empty
}

TEST(FullTextJoin, LibraryWhoseRowidsDifferKeepsTheLcscColumn) {
  // Full-text rows whose rowids are not their parts' numbers (and one row
  // without a number): the join must keep reading the lcsc column.
  const std::string schema =
      "CREATE TABLE meta (key, value); INSERT INTO meta VALUES ('schema_version', '0003');"
      "CREATE TABLE categories (id INTEGER PRIMARY KEY, category TEXT, subcategory TEXT);"
      "INSERT INTO categories VALUES (1, 'C', 'S');"
      "CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name TEXT);"
      "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id INTEGER, manufacturer_id INTEGER, mfr TEXT,"
      " package TEXT, joints INTEGER, description TEXT, datasheet TEXT, stock INTEGER, unit_price, basic INTEGER,"
      " preferred INTEGER, has_cad INTEGER, has_model INTEGER, source TEXT, source_pn TEXT);"
      "INSERT INTO parts VALUES (7, 1, NULL, 'SEVEN', '0402', 2, 'widget', '', 5, 1.5, 0, 0, 0, 0, 'jlc', 'C7'),"
      " (8, 1, NULL, 'EIGHT', '0402', 2, 'widget', '', 6, 1.5, 0, 0, 0, 0, 'jlc', 'C8');"
      "CREATE TABLE part_specs (lcsc INTEGER, key TEXT, value_text TEXT, value_num REAL, value_min REAL,"
      " value_max REAL);"
      "CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description);";
  struct Case {
    const char* name;
    const char* rows;
    const char* condition_after_warm_up;
  };
  const Case cases[] = {
      {"RowidsSwapped", "INSERT INTO parts_fts(rowid, lcsc, mfr, description) VALUES (8, '7', 'SEVEN', 'widget'),"
                        " (7, '8', 'EIGHT', 'widget');",
       "p.lcsc = CAST(fts.lcsc AS INTEGER)"},
      {"RowWithoutNumber", "INSERT INTO parts_fts(rowid, lcsc, mfr, description) VALUES (7, '7', 'SEVEN', 'widget'),"
                           " (8, '8', 'EIGHT', 'widget'), (9, NULL, 'NINE', 'widget');",
       "p.lcsc = CAST(fts.lcsc AS INTEGER)"},
      {"RowidsEqual", "INSERT INTO parts_fts(rowid, lcsc, mfr, description) VALUES (7, '7', 'SEVEN', 'widget'),"
                      " (8, '8', 'EIGHT', 'widget');",
       "p.lcsc = fts.rowid"},
  };
  for (const auto& c : cases) {
    auto db = library_from_sql(std::string("fts-rowids-") + c.name + ".sqlite3", schema + c.rows);
    db->warm_up();
    EXPECT_EQ(db->full_text_condition(), c.condition_after_warm_up) << c.name;
    AppState state;
    state.libraries["l"] = db;
    for (const auto& [query, want] : {std::pair<const char*, std::int64_t>{"seven", 7}, {"eight", 8}}) {
      auto rows = search_parts(state, {.query = query});
      ASSERT_TRUE(rows.ok()) << rows.error();
      const Json got = Json::parse(json_value_text(*rows));
      ASSERT_EQ(got.size(), 1u) << c.name << " " << query;
      EXPECT_EQ(got[0]["lcsc"], want) << c.name << " " << query;
      EXPECT_EQ(got[0]["mfr"], query == std::string("seven") ? "SEVEN" : "EIGHT") << c.name;
    }
    auto counted = get_packages(state, {}, std::string("widget"), {});
    ASSERT_TRUE(counted.ok()) << counted.error();
    EXPECT_EQ(json_value_text(*counted), R"([{"name":"0402","count":2}])") << c.name;
  }
}

}  // namespace
}  // namespace qm
