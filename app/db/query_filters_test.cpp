// The shared clause builders, the FTS5 query text and the reading of the
// page's spec filters.
#include "app/db/query_filters.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "app/db/open_parts_db.h"
#include "tests/support/test_library.h"
#include "app/common/text.h"

namespace qm {
namespace {

// Checks the clause builders, the FTS5 query text, the spec filter decoder and the category id
// lookup, mostly through tables of named cases. The builder tests start from a statement, let one
// function append to it, and compare the SQL text and the bound values as two separate strings.
// For the second string the values are flattened in binding order, each prefixed with its type, so
// that a number bound as text would not pass for an integer or a real. The category id tests
// differ in that they run against real SQLite databases: a small library built from SQL, and an
// empty file that provokes an error.
std::string describe(const std::vector<SqlValue>& params) {
  std::string out;
  for (const auto& v : params) {
    // An entry is never empty because of its type prefix, so a non-empty `out` reliably means that
    // an earlier value was written, even if that value was empty text.
    if (!out.empty()) out += " | ";
    if (auto i = std::get_if<std::int64_t>(&v)) out += "int " + std::to_string(*i);
    else if (auto d = std::get_if<double>(&v)) out += "real " + std::to_string(*d);
    else out += "text " + std::get<std::string>(v);
  }
  return out;
}

// `sql` holds just the part that is appended, not the whole statement. For the four filters, {}
// means not given and "" means given but empty; both are expected to add no clause.
struct FilterCase {
  const char* name;
  OptionalText manufacturer, category, subcategory, package;
  std::string sql;
  std::string params;
};

class PushFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(PushFilters, AppendsClausesForGivenNonEmptyValues) {
  const auto& c = GetParam();
  // Starting from existing text shows that the clauses are appended and that what the caller
  // already wrote stays in place.
  SqlStatement stmt{"WHERE x", {}};
  // The spec filter list is empty, so the has_range argument has no influence here;
  // PushSpecFilters covers it.
  push_filters(stmt, {c.manufacturer, c.category, c.subcategory, c.package, {}}, false);
  EXPECT_EQ(stmt.sql, "WHERE x" + c.sql);
  EXPECT_EQ(describe(stmt.params), c.params);
}

// A single blank counts as a value, so "BlankIsNotTrimmed" expects "text" followed by two blanks:
// one from the prefix and one that is the value. In the quote case the SQL is the same as for a
// plain name, because the value travels only in the parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PushFilters,
    testing::Values(
        FilterCase{"None", {}, {}, {}, {}, "", ""},
        FilterCase{"EmptyManufacturerAndCategory", "", "Resistors", {}, {}, " AND c.category = ?", "text Resistors"},
        FilterCase{"AllInOrder", "YAGEO", "Resistors", "Chip Resistor", "0402",
                   " AND m.name = ? AND c.category = ? AND c.subcategory = ? AND p.package = ?",
                   "text YAGEO | text Resistors | text Chip Resistor | text 0402"},
        FilterCase{"BlankIsNotTrimmed", {}, {}, {}, " ", " AND p.package = ?", "text  "},
        FilterCase{"QuoteIsBoundNotJoined", "O'Neil\"; DROP TABLE parts; --", {}, {}, {}, " AND m.name = ?",
                   "text O'Neil\"; DROP TABLE parts; --"}),
    [](const auto& info) { return std::string(info.param.name); });

// `has_range` selects the columns that bounds are compared with: value_min and value_max when
// true, value_num when false. It makes no difference to a filter that uses its value list.
struct SpecCase {
  const char* name;
  std::vector<SpecFilter> filters;
  bool has_range;
  std::string sql;
  std::string params;
};

class PushSpecFilters : public testing::TestWithParam<SpecCase> {};

TEST_P(PushSpecFilters, BuildsExistsClauses) {
  const auto& c = GetParam();
  SqlStatement stmt;
  push_spec_filters(stmt, c.filters, c.has_range);
  EXPECT_EQ(stmt.sql, c.sql);
  EXPECT_EQ(describe(stmt.params), c.params);
}

// The parenthesis of EXISTS is left open here, so each expected text has to add its own condition
// and the closing one.
const std::string kExists = " AND EXISTS (SELECT 1 FROM part_specs ps WHERE ps.lcsc = p.lcsc AND ps.key = ?";

// With range columns the bounds test for overlap, which is why the minimum is compared with
// value_max and the maximum with value_min. For bounds 3 to 5, a part rated 1.8 to 3.6 matches,
// since 3.6 >= 3 and 1.8 <= 5. Without them the single value_num has to lie between the bounds.
// The initialisers are positional: key, values, min, max.
INSTANTIATE_TEST_SUITE_P(
    Cases, PushSpecFilters,
    testing::Values(
        SpecCase{"ValuesSkipEmptyAndTrimKey", {{" Tolerance\u3000", {"A", "", "B"}, {}, {}}}, true,
                 kExists + " AND ps.value_text IN (?,?))", "text Tolerance | text A | text B"},
        SpecCase{"ValuesWinOverBounds", {{"Tolerance", {"±1%"}, 1.0, 2.0}}, true,
                 kExists + " AND ps.value_text IN (?))", "text Tolerance | text ±1%"},
        SpecCase{"MaxOnlyWithRange", {{"Resistance", {}, {}, 1000.0}}, true,
                 kExists + " AND ps.value_min IS NOT NULL AND ps.value_min <= ?)", "text Resistance | real 1000.000000"},
        SpecCase{"BothBoundsWithRange", {{"Supply Voltage", {}, 3.0, 5.0}}, true,
                 kExists + " AND ps.value_min IS NOT NULL AND ps.value_max >= ? AND ps.value_min <= ?)",
                 "text Supply Voltage | real 3.000000 | real 5.000000"},
        SpecCase{"BothBoundsWithoutRange", {{"Supply Voltage", {}, 3.0, 5.0}}, false,
                 kExists + " AND ps.value_num IS NOT NULL AND ps.value_num >= ? AND ps.value_num <= ?)",
                 "text Supply Voltage | real 3.000000 | real 5.000000"},
        SpecCase{"BlankKeySkipped", {{" \t", {"A"}, {}, {}}}, true, "", ""},
        SpecCase{"NothingUsableSkipped", {{"Tolerance", {"", ""}, {}, {}}}, true, "", ""},
        SpecCase{"SeveralInOrder", {{"A", {"x"}, {}, {}}, {"B", {}, 1.5, {}}}, false,
                 kExists + " AND ps.value_text IN (?))" + kExists + " AND ps.value_num IS NOT NULL AND ps.value_num >= ?)",
                 "text A | text x | text B | real 1.500000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FtsCase {
  const char* name;
  std::string text;
  std::string query;
};

// "w0 w1 ... w<n-1> ".
std::string many_words(int n) {
  std::string out;
  // The blank after the last word adds no token, as the splitter drops blanks at the ends.
  for (int i = 0; i < n; ++i) out += "w" + std::to_string(i) + " ";
  return out;
}

// `n` words cycling through w0 ... w<distinct-1>.
std::string repeated_words(int n, int distinct) {
  std::string out;
  // `distinct` must not be zero because it is the divisor. The trailing blank also lets another
  // word list be joined on without fusing two words.
  for (int i = 0; i < n; ++i) out += "w" + std::to_string(i % distinct) + " ";
  return out;
}

class FtsQuery : public testing::TestWithParam<FtsCase> {};

TEST_P(FtsQuery, MakesPrefixTerms) { EXPECT_EQ(fts_query(GetParam().text), GetParam().query); }

// The two long lists pin the cap at 32 distinct words: 400 repeats of w0 to w2 use up three
// places, so w3 to w31 still fit. Words are cut at 64 bytes: 63 letters and a two-byte "é" make
// 65, and since byte 64 would split the character, the whole of it goes. "±" alone keeps its star
// because the bare word test comes before the check of the final sign, while "±5%" is quoted for
// its "%" and so reaches that check.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtsQuery,
    testing::Values(FtsCase{"RunsOfBlanks", "  10k \t\n 0402  ", "10k* 0402*"},
                    FtsCase{"PartNumber", "C2040", "2040*"}, FtsCase{"LowerPartNumber", "c0402", "0402*"},
                    FtsCase{"LoneC", "c", "c*"}, FtsCase{"LettersAfterDigits", "C12a", "C12a*"},
                    FtsCase{"IdeographicSpace", "100nF\u30000603", "100nF* 0603*"},
                    FtsCase{"NoBreakSpace", "x7r\u00a0\u2003y5v", "x7r* y5v*"},
                    FtsCase{"OwnSyntaxKept", "\"lm358\" mcp* mfr:ti res", "\"lm358\" mcp* mfr:ti res*"},
                    FtsCase{"Blank", " \u3000 ", ""}, FtsCase{"Empty", "", ""},
                    FtsCase{"RepeatsCountOnce", "10k 0402 10k 10k 0402", "10k* 0402*"},
                    FtsCase{"RepeatsDroppedBeforeTheCap", repeated_words(400, 3) + many_words(32),
                            "w0* w1* w2* w3* w4* w5* w6* w7* w8* w9* w10* w11* w12* w13* w14* w15* w16* w17* w18* "
                            "w19* w20* w21* w22* w23* w24* w25* w26* w27* w28* w29* w30* w31*"},
                    FtsCase{"LongWordCut", std::string(100, 'x') + " 0402", std::string(64, 'x') + "* 0402*"},
                    FtsCase{"LongWordCutBeforeACharacter", std::string(63, 'x') + "\u00e9", std::string(63, 'x') + "*"},
                    FtsCase{"FirstWordsKept", many_words(2500),
                            "w0* w1* w2* w3* w4* w5* w6* w7* w8* w9* w10* w11* w12* w13* w14* w15* w16* w17* w18* "
                            "w19* w20* w21* w22* w23* w24* w25* w26* w27* w28* w29* w30* w31*"},
                    // Tokens with characters a bare word cannot hold go quoted;
                    // the star follows only a final letter or digit.
                    FtsCase{"DecimalValue", "4.7k", "\"4.7k\"*"}, FtsCase{"DashedPackage", "SOT-23", "\"SOT-23\"*"},
                    FtsCase{"Fraction", "1/4W", "\"1/4W\"*"}, FtsCase{"Tolerance", "1%", "\"1%\""},
                    FtsCase{"SignedTolerance", "±5%", "\"±5%\""},
                    FtsCase{"TypedSearch", "resistor 0402 1%", "resistor* 0402* \"1%\""},
                    FtsCase{"DashedPartNumber", "RC0402FR-07", "\"RC0402FR-07\"*"},
                    FtsCase{"DottedPartNumber", "LM1117MPX-3.3/NOPB", "\"LM1117MPX-3.3/NOPB\"*"},
                    FtsCase{"ValueWithOhm", "4.7kΩ", "\"4.7kΩ\"*"}, FtsCase{"OhmInABareWord", "10kΩ", "10kΩ*"},
                    FtsCase{"MicroInABareWord", "10µF", "10µF*"}, FtsCase{"DecimalMicro", "4.7µH", "\"4.7µH\"*"},
                    FtsCase{"DegreeSignEnds", "-40°", "\"-40°\""}, FtsCase{"PerMilleEnds", "0.5‰", "\"0.5‰\""},
                    FtsCase{"DigitsWithASign", "C0402-1k", "\"C0402-1k\"*"},
                    FtsCase{"SignsOnly", "- ±", "\"-\" ±*"},
                    FtsCase{"UnderscoreIsBare", "SW_PUSH", "SW_PUSH*"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeCase {
  const char* name;
  std::string json;
  std::string error;  // empty: decodes
};

class DecodeSpecFilters : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeSpecFilters, ReadsOrGivesTheReason) {
  const auto& c = GetParam();
  auto r = decode_spec_filters(Json::parse(c.json));
  if (c.error.empty()) {
    // The streamed error is evaluated only if the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(r.ok()) << r.error();
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

// A null bound and a null document are accepted, but a null value list is refused, although
// leaving `values` out is fine. Unknown fields such as "extra" are ignored. The messages are
// compared whole, so a change of wording in the decoder breaks these cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeSpecFilters,
    testing::Values(
        DecodeCase{"Full", R"([{"key":"R","values":["1"],"min":1,"max":2.5,"extra":true}])", ""},
        DecodeCase{"OnlyKey", R"([{"key":"R"}])", ""}, DecodeCase{"NullBounds", R"([{"key":"R","min":null}])", ""},
        DecodeCase{"Empty", "[]", ""}, DecodeCase{"Null", "null", ""},
        DecodeCase{"MissingKey", R"([{"values":[]}])", "missing field `key`"},
        DecodeCase{"KeyNotText", R"([{"key":5}])", "invalid type: integer `5`, expected a string"},
        DecodeCase{"ValueNotText", R"([{"key":"R","values":[true]}])", "invalid type: boolean `true`, expected a string"},
        DecodeCase{"ValuesNull", R"([{"key":"R","values":null}])", "invalid type: null, expected a sequence"},
        DecodeCase{"MinText", R"([{"key":"R","min":"1"}])", "invalid type: string \"1\", expected f64"},
        DecodeCase{"ElementNotRecord", R"(["R"])", "invalid type: string \"R\", expected struct SpecFilter"},
        DecodeCase{"NotAList", R"({"key":"R"})", "invalid type: map, expected a sequence"}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding leaves the key untrimmed and keeps empty values; push_spec_filters is what trims and
// skips them. The plain test can share its suite name with the fixture, because the parameterised
// cases register under the prefix "Cases/".
TEST(DecodeSpecFilters, KeepsValuesAndIntegerBounds) {
  auto r = decode_spec_filters(Json::parse(R"([{"key":" R ","values":["a",""],"min":3}])"));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].key, " R ");
  EXPECT_EQ((*r)[0].values, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ((*r)[0].min, 3.0);
  EXPECT_FALSE((*r)[0].max.has_value());
}

// A library of categories only, with a subcategory stored as a number and
// one missing.
std::shared_ptr<PartsDb> categories_only() {
  // The category and subcategory columns have no declared type, so SQLite stores the 7 as an
  // integer instead of converting it to text. The ids are inserted out of order, so the expected
  // order is not that of insertion.
  return testing_support::library_from_sql(
      "categories-only.sqlite3",
      "CREATE TABLE categories (id INTEGER PRIMARY KEY, category, subcategory);"
      "INSERT INTO categories VALUES (4, 'C', 'S1'), (2, 'C', 'S2'), (3, 'D', 'S1'), (5, 'D', NULL), (6, 'E', 7);");
}

TEST(CategoryIds, SelectTheRowsTheTextFiltersSelect) {
  struct Case {
    const char* name;
    OptionalText category, subcategory;
    // Nothing means that no filter applied, whereas an empty list means that a filter applied and
    // no row matched; the comparison below tells the two apart.
    std::optional<std::vector<std::int64_t>> ids;
  };
  // Matching is exact: "c" does not find "C", "C " is not trimmed, and the text "7" does not
  // select the row holding the number 7. An empty subcategory counts as not given, so "D" also
  // returns row 5, whose subcategory is NULL.
  const Case cases[] = {
      {"Neither", {}, {}, std::nullopt},
      {"BothEmptyAreNotGiven", "", "", std::nullopt},
      {"CategoryInIdOrder", "C", {}, std::vector<std::int64_t>{2, 4}},
      {"CategoryAndSubcategory", "C", "S1", std::vector<std::int64_t>{4}},
      {"SubcategoryAlone", {}, "S1", std::vector<std::int64_t>{3, 4}},
      {"EmptySubcategoryIsNotGiven", "D", "", std::vector<std::int64_t>{3, 5}},
      {"NoSuchCategory", "c", {}, std::vector<std::int64_t>{}},
      {"NumberIsNotText", {}, "7", std::vector<std::int64_t>{}},
      {"NotTrimmed", "C ", {}, std::vector<std::int64_t>{}},
  };
  auto db = categories_only();
  for (const auto& c : cases) {
    auto ids = category_ids(*db, c.category, c.subcategory);
    ASSERT_TRUE(ids.ok()) << c.name << ": " << ids.error();
    EXPECT_EQ(*ids, c.ids) << c.name;
  }
}

// With no ids or several, the statement has to stay untouched, parameters included. Only the list
// holding just 4 adds the clause, and its id must be bound as an integer.
TEST(CategoryIds, OnlyASingleRowAddsTheIdClause) {
  const std::pair<std::optional<std::vector<std::int64_t>>, std::string> cases[] = {
      {std::nullopt, ""},
      {std::vector<std::int64_t>{}, ""},
      {std::vector<std::int64_t>{2, 4}, ""},
      {std::vector<std::int64_t>{4}, " AND p.category_id = CAST(? AS INTEGER)"},
  };
  for (const auto& [ids, sql] : cases) {
    SqlStatement stmt{"WHERE x", {}};
    push_category_id(stmt, ids);
    EXPECT_EQ(stmt.sql, "WHERE x" + sql);
    EXPECT_EQ(describe(stmt.params), sql.empty() ? "" : "int 4");
  }
}

TEST(CategoryIds, MissingTableAnswersTheSqliteError) {
  sqlite3* raw = nullptr;
  const auto path = testing_support::temp_root() / "no-categories.sqlite3";
  // A file left by an earlier run could already contain tables, so it has to go before SQLite
  // opens the path and starts an empty database there.
  std::filesystem::remove(path);
  sqlite3_open(path.c_str(), &raw);
  PartsDb empty(SqliteDb(raw), kSourceColumns, true);
  auto ids = category_ids(empty, std::string("C"), std::nullopt);
  ASSERT_FALSE(ids.ok());
  // SQLite's own message is expected without any added context, as category_ids passes on the
  // error from reading the rows.
  EXPECT_EQ(ids.error(), "no such table: categories");
}

}  // namespace
}  // namespace qm
