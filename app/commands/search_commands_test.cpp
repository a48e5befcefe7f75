// Part search through the command body: the way each query is answered,
// sort orders, page clamping, paging over two libraries and part lookup.
#include "app/commands/search_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "app/db/open_parts_db.h"
#include "tests/support/test_library.h"
#include "tests/support/test_oracle.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm {
namespace {

using testing_support::answered;
using testing_support::fts_matches;
using testing_support::generated;
using testing_support::like_matches;
using testing_support::open_generated;
using testing_support::stock_at_least;

// Searches and looks up parts in generated libraries and checks the answers against ones worked
// out by plain loops over each library's manifest. A test puts opened libraries into an AppState
// under the keys that requests name, calls search_parts, get_part or get_packages on it, and
// reduces the answered rows to their part numbers, in row order, for comparison. Where the order
// of equal rows is not pinned down, a test compares the size of the answer and then checks each
// row for membership. The manifest must come from the same generator arguments as the opened
// library, or the two describe different parts.
std::vector<std::int64_t> numbers(const Json& rows) {
  std::vector<std::int64_t> out;
  for (const auto& r : rows) out.push_back(r["lcsc"].get<std::int64_t>());
  return out;
}

// GoogleTest builds a new fixture for each test, so state_ starts empty and SetUp fills it again.
// What one test puts into the library map does not reach the next.
class SearchOneLibrary : public testing::Test {
 protected:
  void SetUp() override { state_.libraries["main"] = open_generated(); }
  const Json& manifest() const { return generated().manifest; }
  // A failed search is recorded as a test failure with its error text and then read as an empty
  // array, so the caller's loops still run and cannot touch a missing value.
  Json search(SearchPartsArgs args) {
    auto r = search_parts(state_, args);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? answered(*r) : Json::array();
  }
  // Parts of the manifest, in manifest order, that pass `keep`.
  template <class Keep>
  std::vector<const Json*> parts_where(Keep keep) const {
    // The pointers lead into the manifest itself, not to copies, so they hold only as long as the
    // manifest stays in place and unchanged.
    std::vector<const Json*> out;
    for (const auto& p : manifest()["parts"]) {
      if (keep(p)) out.push_back(&p);
    }
    return out;
  }
  // Scans the manifest from the start and gives null for an unknown number. Callers that
  // dereference the result at once rely on each row's number being in the manifest.
  const Json* part(std::int64_t lcsc) const {
    for (const auto& p : manifest()["parts"]) {
      if (p["lcsc"] == lcsc) return &p;
    }
    return nullptr;
  }
  AppState state_;
};

TEST_F(SearchOneLibrary, PartNumberFindsExactlyThatPart) {
  // The part needs stock of at least 1, because the searches below ask for min_stock 1 and would
  // otherwise not answer by its number.
  auto found = parts_where([](const Json& p) { return stock_at_least(p, 1) && p["lcsc"].get<std::int64_t>() > 1000; });
  ASSERT_FALSE(found.empty());
  const auto n = (*found[0])["lcsc"].get<std::int64_t>();
  // One number in three spellings: for 1234 these are "C1234", "c1234" and "1234" with a blank on
  // each side. The braces in the expected vector make a list holding n itself; parentheses would
  // make n zeros.
  for (const std::string& q : {"C" + std::to_string(n), "c" + std::to_string(n), " " + std::to_string(n) + " "}) {
    SearchPartsArgs args{.query = q, .min_stock = 1};
    EXPECT_EQ(numbers(search(args)), std::vector<std::int64_t>{n}) << q;
  }
}

TEST_F(SearchOneLibrary, PartNumberBelowMinStockFallsToFullText) {
  // Comparing with Json(0) picks a part whose stock is recorded as zero. A part with a null stock
  // does not equal it and is passed over.
  auto found = parts_where([](const Json& p) { return p["stock"] == Json(0) && p["lcsc"].get<std::int64_t>() > 100; });
  ASSERT_FALSE(found.empty());
  const auto n = (*found[0])["lcsc"].get<std::int64_t>();
  const std::string digits = std::to_string(n);
  SearchPartsArgs args{.query = "C" + digits, .min_stock = 1, .limit = 500};
  const auto got = numbers(search(args));
  // The part's own digits may match the full-text search too, but its stock of 0 is under
  // min_stock 1, so it must not come back that way either.
  EXPECT_EQ(std::count(got.begin(), got.end(), n), 0);
  // The words searched for are the digits alone, without the leading C, so the expected parts are
  // worked out from digits and not from the query as typed.
  auto expected = parts_where([&](const Json& p) { return stock_at_least(p, 1) && fts_matches(manifest(), p, {digits}); });
  EXPECT_EQ(got.size(), std::min<std::size_t>(expected.size(), 500));
  for (auto g : got) EXPECT_TRUE(fts_matches(manifest(), *part(g), {digits})) << g;
}

TEST(SearchPartNumber, LowerCPartNumberThenFullText) {
  // In this library part 402 exists with a stock of 3478.
  AppState state;
  state.libraries["main"] = open_generated("0003", 5000, 4);
  // The same three arguments as for the opened library, so that this manifest lists that library's
  // parts.
  const Json& m = generated("0003", 5000, 4).manifest;
  const Json* p402 = nullptr;
  for (const auto& p : m["parts"]) {
    if (p["lcsc"] == 402) p402 = &p;
  }
  // The numbers below are tied to this one generated part. If the generator's output changes, the
  // test stops here and not at a puzzling mismatch further down.
  ASSERT_TRUE(p402 && (*p402)["stock"] == 3478);
  const auto run = [&](SearchPartsArgs args) {
    auto r = search_parts(state, args);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? numbers(answered(*r)) : std::vector<std::int64_t>{};
  };
  // The zero in front is dropped when the query is read as a part number: c0402 finds part 402.
  EXPECT_EQ(run({.query = "c0402", .limit = 500}), std::vector<std::int64_t>{402});
  // The lowest stock is inclusive: 3478 asked for and 3478 in stock still answers by part number.
  // One more, as in the next search, does not.
  EXPECT_EQ(run({.query = "0402", .min_stock = 3478}), std::vector<std::int64_t>{402});
  // Above its stock, the words 0402* answer instead.
  const auto words = run({.query = "c0402", .min_stock = 3479, .limit = 500});
  std::size_t expected = 0;
  // Each true condition adds 1, so this counts the parts that pass both checks.
  for (const auto& p : m["parts"]) expected += stock_at_least(p, 3479) && fts_matches(m, p, {"0402"});
  // With nothing expected, an empty answer would satisfy the size check below and prove nothing.
  ASSERT_GT(expected, 0u);
  EXPECT_EQ(words.size(), std::min<std::size_t>(expected, 500));
  EXPECT_EQ(std::count(words.begin(), words.end(), 402), 0);
  for (auto n : words) {
    const Json* part = nullptr;
    for (const auto& p : m["parts"]) {
      if (p["lcsc"] == n) part = &p;
    }
    ASSERT_TRUE(part);
    EXPECT_TRUE(fts_matches(m, *part, {"0402"})) << n;
  }
}

// Every page of a query reads the list its first page starts, the way of
// searching included: a part number's next page is empty, not the next
// rows of its digits' full-text matches.
TEST(SearchPartNumber, PagesReadTheFirstPagesList) {
  AppState state;
  state.libraries["main"] = open_generated("0003", 5000, 4);
  const auto run = [&](SearchPartsArgs args) {
    auto r = search_parts(state, args);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? numbers(answered(*r)) : std::vector<std::int64_t>{};
  };
  for (const std::string q : {"c0402", "0603 x7r", "4.7k", "AND"}) {
    const auto all = run({.query = q, .limit = 500});
    ASSERT_FALSE(all.empty()) << q;
    // Fewer rows than the limit means that this one page holds the whole list, so the joined small
    // pages can be compared with it.
    ASSERT_LT(all.size(), 500u) << q;
    std::vector<std::int64_t> paged;
    // The loop ends at the first page with fewer than 3 rows. A list of 6 is read as 3, 3 and 0
    // rows; a list of 7 as 3, 3 and 1.
    for (std::int64_t offset = 0;; offset += 3) {
      const auto rows = run({.query = q, .limit = 3, .offset = offset});
      paged.insert(paged.end(), rows.begin(), rows.end());
      if (rows.size() < 3) break;
    }
    EXPECT_EQ(paged, all) << q;
  }
  // The part number has a single row, so offset 1 is already past its end. Deciding the way of
  // searching anew for this page would bring in rows that merely match the digits.
  EXPECT_TRUE(run({.query = "c0402", .limit = 1, .offset = 1}).empty());
}

TEST_F(SearchOneLibrary, ModeTable) {
  struct Case {
    const char* name;
    std::string query;
    // Parts the answer must consist of (at most 500 of them).
    std::function<bool(const Json&)> expected;
  };
  const Json& m = manifest();
  // A predicate that returns false stands for an empty answer. Twenty-five digits do not fit a
  // 64-bit part number. "istor" lies inside "resistor" but begins no word, so full text misses it
  // where a substring match would find it. The blanks include U+3000, the wide space, which must
  // count as blank like a space or tab.
  const Case cases[] = {
      {"TwentyFiveDigits", "1234567890123456789012345", [](const Json&) { return false; }},
      {"FullTextWithoutHitsSkipsTextMatch", "istor", [](const Json&) { return false; }},
      // An operator alone is FTS5 syntax it rejects.
      {"FullTextRejectedUsesTextMatch", "AND", [](const Json& p) { return stock_at_least(p, 0) && like_matches(p, "AND"); }},
      {"HyphenatedTokenIsAPhrase", "SOT-23-5", [&](const Json& p) { return stock_at_least(p, 0) && fts_matches(m, p, {"\"SOT-23-5\"*"}); }},
      {"DecimalValueIsAPhrase", "4.7k", [&](const Json& p) { return stock_at_least(p, 0) && fts_matches(m, p, {"\"4.7k\"*"}); }},
      {"FullTextWords", "x7r 0603", [&](const Json& p) { return stock_at_least(p, 0) && fts_matches(m, p, {"x7r", "0603"}); }},
      {"BlanksOnly", " \t\u3000 ", [](const Json&) { return false; }},
  };
  for (const auto& c : cases) {
    SearchPartsArgs args{.query = c.query, .limit = 500};
    const auto got = numbers(search(args));
    const auto expected = parts_where(c.expected);
    // Above 500 matches, which of them fill the page is left open here, so the size is compared
    // with the capped count and each row is then checked on its own.
    EXPECT_EQ(got.size(), std::min<std::size_t>(expected.size(), 500)) << c.name;
    for (auto g : got) EXPECT_TRUE(c.expected(*part(g))) << c.name << " " << g;
  }
}

TEST_F(SearchOneLibrary, EmptyQueryWithEmptyFilterListsEverythingInStock) {
  SearchPartsArgs args{.query = "", .min_stock = 1, .limit = 500, .filters = {.manufacturer = ""}};
  const Json rows = search(args);
  auto in_stock = parts_where([](const Json& p) { return stock_at_least(p, 1); });
  std::vector<std::int64_t> stocks;
  for (auto* p : in_stock) stocks.push_back((*p)["stock"].get<std::int64_t>());
  // Sorting through reverse iterators puts the largest stock first.
  std::sort(stocks.rbegin(), stocks.rend());
  // Cuts the list to the page limit. It needs at least 500 parts in stock, since resize would fill
  // a shorter list with zeros and the comparison would fail.
  stocks.resize(500);
  std::vector<std::int64_t> got;
  for (const auto& r : rows) got.push_back(r["stock"].get<std::int64_t>());
  // Stocks are compared, not part numbers, so the order among parts of equal stock does not matter
  // to this test.
  EXPECT_EQ(got, stocks);
  SearchPartsArgs nothing{.query = ""};
  EXPECT_TRUE(search(nothing).empty());
}

TEST_F(SearchOneLibrary, MinStockAppliesInEveryMode) {
  for (const std::string q : {"resistor", "4.7k", ""}) {
    SearchPartsArgs args{.query = q, .min_stock = 1, .limit = 500, .filters = {.category = "Resistors"}};
    for (const auto& r : search(args)) EXPECT_GE(r["stock"].get<std::int64_t>(), 1) << q;
  }
}

TEST_F(SearchOneLibrary, SortOrders) {
  // Looks the price up in the manifest by part number, so the order of the rows is judged by the
  // generated data and not by what the rows say of themselves.
  const auto price = [&](const Json& row) { return (*part(row["lcsc"].get<std::int64_t>()))["unit_price"]; };
  struct Case {
    const char* sort;
    std::function<bool(const Json&, const Json&)> in_order;  // a row and the next
  };
  // Each check allows ties between neighbours except lcsc_asc, which is strict because a part
  // number occurs once in a library.
  const Case cases[] = {
      {"stock_desc", [](const Json& a, const Json& b) { return a["stock"] >= b["stock"]; }},
      {"stock_asc", [](const Json& a, const Json& b) { return a["stock"] <= b["stock"]; }},
      {"price_asc",
       [&](const Json& a, const Json& b) {
         // Once a row has no price, the next must have none either. Prices 0.5, 1.2, null pass;
         // null followed by 0.5 fails.
         const Json pa = price(a), pb = price(b);
         if (pa.is_null()) return pb.is_null();
         return pb.is_null() || pa.get<double>() <= pb.get<double>();
       }},
      {"price_desc",
       [&](const Json& a, const Json& b) {
         // Unpriced parts go last in descending order as well: 1.2, 0.5, null passes, so turning
         // the ascending order around would not do.
         const Json pa = price(a), pb = price(b);
         if (pa.is_null()) return pb.is_null();
         return pb.is_null() || pa.get<double>() >= pb.get<double>();
       }},
      {"lcsc_asc", [](const Json& a, const Json& b) { return a["lcsc"] < b["lcsc"]; }},
      {"mpn_asc", [](const Json& a, const Json& b) { return a["mfr"].get<std::string>() <= b["mfr"].get<std::string>(); }},
  };
  for (const auto& c : cases) {
    SearchPartsArgs args{.query = "dual", .limit = 500, .sort = parse_sort_key(std::string(c.sort))};
    const Json rows = search(args);
    ASSERT_GT(rows.size(), 20u);
    // Writing i + 1 < size keeps the bound right for an empty list, where size - 1 would wrap
    // around to a huge unsigned number.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_TRUE(c.in_order(rows[i], rows[i + 1])) << c.sort << " at " << i;
    if (std::string(c.sort) == "price_asc") {
      EXPECT_TRUE(price(rows.back()).is_null()) << "unpriced parts come last";
    }
  }
  // A sort naming none ("STOCK_DESC") never reaches the search: the
  // arguments' reader refuses it (dispatcher_test.cpp, ArgErrors/SortInCapitals).
}

TEST_F(SearchOneLibrary, SubcategoryPagesFollowStockOrder) {
  // The largest subcategory, browsed as the category tree does: two pages.
  // Parts of equal stock come in the order of maker id, package and part
  // number (absent ones first), as sorting the whole subcategory gave them.
  const Json& m = manifest();
  std::map<std::int64_t, std::size_t> sizes;
  for (const auto& p : m["parts"]) ++sizes[p["category_id"].get<std::int64_t>()];
  const auto largest = std::max_element(sizes.begin(), sizes.end(), [](auto& a, auto& b) { return a.second < b.second; });
  // Category ids start at 1 and follow the order of the manifest's list, so id 5 is found at index
  // 4.
  const Json& cat = m["categories"][largest->first - 1];
  ASSERT_GT(largest->second, 200u);
  std::vector<const Json*> want;
  for (const auto& p : m["parts"]) {
    if (p["category_id"] == largest->first && stock_at_least(p, 1)) want.push_back(&p);
  }
  // Negating the stock sorts it downwards: 50 becomes -50 and comes before -20. The flags are
  // false for an absent maker or package, and false sorts before true, so absent ones lead. The
  // values put in for null only fill the tuple. The part number at the end leaves no ties.
  const auto key = [](const Json* p) {
    return std::make_tuple(-(*p)["stock"].get<std::int64_t>(), !(*p)["manufacturer_id"].is_null(),
                           (*p)["manufacturer_id"].is_null() ? 0 : (*p)["manufacturer_id"].get<std::int64_t>(),
                           !(*p)["package"].is_null(), testing_support::text_or_empty((*p)["package"]),
                           (*p)["lcsc"].get<std::int64_t>());
  };
  std::sort(want.begin(), want.end(), [&](const Json* a, const Json* b) { return key(a) < key(b); });
  // The min keeps a shorter list at its own length; growing it would add null pointers, which the
  // loop below dereferences.
  want.resize(std::min<std::size_t>(want.size(), 200));
  std::vector<std::int64_t> want_numbers;
  for (const Json* p : want) want_numbers.push_back((*p)["lcsc"].get<std::int64_t>());

  std::vector<std::int64_t> got;
  // Two pages of 100 joined in order must equal the first 200 of the sorted list, so a row
  // repeated or lost at the page boundary shows up.
  for (std::int64_t offset : {0, 100}) {
    SearchPartsArgs args{.query = "", .min_stock = 1, .limit = 100, .offset = offset, .sort = SortKey::stock_desc,
                         .filters = {.category = cat["category"].get<std::string>(),
                                     .subcategory = cat["subcategory"].get<std::string>()}};
    for (auto n : numbers(search(args))) got.push_back(n);
  }
  EXPECT_EQ(got, want_numbers);
}

TEST(SearchCategoryFilter, MatchesAsTheJoinDoesInAColumnWithoutAType) {
  // A category id stored as text in an untyped column still joins its row.
  auto db = testing_support::library_from_sql(
      "untyped-category.sqlite3",
      "CREATE TABLE meta (key, value); INSERT INTO meta VALUES ('schema_version', '0003');"
      "CREATE TABLE categories (id INTEGER PRIMARY KEY, category, subcategory);"
      "INSERT INTO categories VALUES (1, 'C', 'S'), (2, 'C', 'T');"
      "CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name);"
      "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id, manufacturer_id, mfr, package, joints, description,"
      " datasheet, stock, unit_price, basic, preferred, has_cad, has_model, source, source_pn);"
      "CREATE INDEX parts_category ON parts(category_id, stock);"
      "INSERT INTO parts VALUES (7, '1', NULL, 'TEXTID', '0402', 2, 'text id', '', 5, 1.5, 0, 0, 0, 0, 'jlc', 'C7'),"
      " (8, 2, NULL, 'INTID', '0402', 2, 'int id', '', 6, 1.5, 0, 0, 0, 0, 'jlc', 'C8'),"
      " (9, 1, NULL, 'TIE', '0201', 2, 'same stock', '', 5, 1.5, 0, 0, 0, 0, 'jlc', 'C9'),"
      " (10, 1, NULL, 'TIE', '0402', 2, 'same stock', '', 5, 1.5, 0, 0, 0, 0, 'jlc', 'C10');"
      "CREATE TABLE part_specs (lcsc, key, value_text, value_num, value_min, value_max);"
      "CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description);");
  // SQLite keeps '1' as text in a column without a type, but converts it when it is compared with
  // the INTEGER PRIMARY KEY of categories. Compared with a plain number 1 it would not match, and
  // part 7 would drop out of category C/S.
  AppState state;
  state.libraries["u"] = db;
  // Equal stocks by part number, whether the filters select one category
  // row or two.
  const std::pair<SearchPartsArgs, std::vector<std::int64_t>> cases[] = {
      {{.query = "", .filters = {.category = "C", .subcategory = "S"}}, {7, 9, 10}},
      {{.query = "", .filters = {.subcategory = "T"}}, {8}},
      {{.query = "", .filters = {.category = "C"}}, {8, 7, 9, 10}},
  };
  for (const auto& [args, want] : cases) {
    auto rows = search_parts(state, args);
    ASSERT_TRUE(rows.ok()) << rows.error();
    auto got = numbers(answered(*rows));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (want[i]) EXPECT_EQ(got[i], want[i]) << i;
    }
    // The package counts under the same filters must add up to the rows found. For category C that
    // is three parts in 0402 and one in 0201, four in all; each has stock.
    auto packages = get_packages(state, std::nullopt, std::nullopt,
                                 FilterSet{.category = args.filters.category, .subcategory = args.filters.subcategory});
    ASSERT_TRUE(packages.ok()) << packages.error();
    std::size_t counted = 0;
    for (const auto& p : *packages) counted += p["count"].get<std::size_t>();
    EXPECT_EQ(counted, want.size());
  }
}

TEST_F(SearchOneLibrary, LimitAndOffsetAreClamped) {
  struct Case {
    OptInt limit;
    std::size_t rows;
  };
  // An absent limit gives 50 rows, anything under 1 gives 1, and anything over 500 gives 500. The
  // query must match at least 500 parts for the upper cases to show the cap.
  for (const auto& c : {Case{std::nullopt, 50}, Case{0, 1}, Case{-7, 1}, Case{1, 1}, Case{500, 500}, Case{501, 500},
                        Case{INT64_MAX, 500}}) {
    SearchPartsArgs args{.query = "resistor", .limit = c.limit};
    EXPECT_EQ(search(args).size(), c.rows) << (c.limit ? std::to_string(*c.limit) : "absent");
  }
  SearchPartsArgs negative{.query = "resistor", .offset = -5};
  SearchPartsArgs zero{.query = "resistor", .offset = 0};
  EXPECT_EQ(search(negative), search(zero));
  // Sorting by part number fixes the order, so rows 10 to 19 are the same whether read as a second
  // page or as the tail of a page of 20.
  SearchPartsArgs second{.query = "resistor", .limit = 10, .offset = 10, .sort = SortKey::lcsc_asc};
  SearchPartsArgs both{.query = "resistor", .limit = 20, .sort = SortKey::lcsc_asc};
  const Json all = search(both);
  EXPECT_EQ(search(second), Json(std::vector<Json>(all.begin() + 10, all.end())));
}

TEST_F(SearchOneLibrary, UnknownLibraryAnswersNoRows) {
  SearchPartsArgs args{.query = "resistor", .library = "not-installed"};
  EXPECT_TRUE(search(args).empty());
  // A library that is not open is no error: the lookup succeeds with null, as the search succeeds
  // with no rows.
  auto p = get_part(state_, 1, std::string("not-installed"));
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->is_null());
}

// Two libraries: every page of a search continues where the last ended, and
// the pages together are library "a"'s results followed by library "b"'s.
class SearchTwoLibraries : public testing::Test {
 protected:
  void SetUp() override {
    // "b" goes in before "a", so results in order of insertion would show as b's rows coming
    // first.
    state_.libraries["b"] = open_generated("0003", 3000, 2);
    state_.libraries["a"] = open_generated("0003", 3000, 1);
  }
  Json run(SearchPartsArgs args) {
    auto r = search_parts(state_, args);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? answered(*r) : Json::array();
  }
  AppState state_;
};

TEST_F(SearchTwoLibraries, PagesContinueAcrossLibraries) {
  const auto& a = generated("0003", 3000, 1).manifest["parts"];
  std::int64_t only_in_a = 0;
  for (const auto& p : a) {
    if (stock_at_least(p, 0) && p["lcsc"].get<std::int64_t>() > 2000) {
      only_in_a = p["lcsc"].get<std::int64_t>();
      break;
    }
  }
  struct Case {
    const char* name;
    SearchPartsArgs args;
  };
  const Case cases[] = {
      {"FullText", {.query = "0603 x7r"}},
      {"Browse", {.query = "", .filters = {.category = "Memory"}}},
      {"TextMatch", {.query = "4.7k"}},
      {"FullTextRejected", {.query = "AND"}},
      {"PartNumberInOneLibrary", {.query = "C" + std::to_string(only_in_a)}},
      {"Sorted", {.query = "dual", .sort = SortKey::price_asc}},
  };
  for (const auto& c : cases) {
    Json full = Json::array();
    // Asks each library alone, a before b, and joins the answers. Each must stay under 500 rows,
    // or the page limit would have cut it and the joined list would have a gap.
    for (const char* key : {"a", "b"}) {
      SearchPartsArgs one = c.args;
      one.library = key;
      one.limit = 500;
      const Json rows = run(one);
      ASSERT_LT(rows.size(), 500u) << c.name;
      full.insert(full.end(), rows.begin(), rows.end());
    }
    ASSERT_GT(full.size(), 0u) << c.name;
    Json paged = Json::array();
    // Pages of 7 cross the boundary between the libraries: if a has 10 rows, the page at offset 7
    // holds a's last 3 and b's first 4.
    for (std::int64_t offset = 0;; offset += 7) {
      SearchPartsArgs page = c.args;
      page.limit = 7;
      page.offset = offset;
      const Json rows = run(page);
      paged.insert(paged.end(), rows.begin(), rows.end());
      if (rows.size() < 7) break;
    }
    // The sorted case shows that the order holds within each library and not across them: b's
    // cheapest part comes after a's last row.
    EXPECT_EQ(numbers(paged), numbers(full)) << c.name;
    SearchPartsArgs first = c.args;
    // The libraries together must answer at most 500 rows for a case to fit this one page.
    first.limit = 500;
    EXPECT_EQ(numbers(run(first)), numbers(full)) << c.name;
  }
}

TEST_F(SearchTwoLibraries, GetPartTakesTheFirstLibraryInKeyOrder) {
  const auto& a = generated("0003", 3000, 1).manifest["parts"];
  const auto& b = generated("0003", 3000, 2).manifest["parts"];
  std::set<std::int64_t> in_b;
  for (const auto& p : b) in_b.insert(p["lcsc"].get<std::int64_t>());
  for (const auto& p : a) {
    const auto n = p["lcsc"].get<std::int64_t>();
    // Only a number that both libraries hold can tell which one answers, so others are skipped and
    // the first shared one is checked.
    if (!in_b.count(n)) continue;
    auto got = get_part(state_, n, std::nullopt);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(answered(*got)["mfr"], p["mfr"]);
    break;
  }
}

TEST_F(SearchTwoLibraries, DamagedLibraryIsPassedOverUnlessNamed) {
  // "0" sorts before "a", so a lookup in key order meets the damaged library first and has to go
  // on past it to answer.
  state_.libraries["0-damaged"] =
      testing_support::open_damaged_copy(generated("0003", 3000, 1).file, "damaged-lookup.sqlite3");
  const auto n = generated("0003", 3000, 1).manifest["parts"][0]["lcsc"].get<std::int64_t>();
  auto any = get_part(state_, n, std::nullopt);
  ASSERT_TRUE(any.ok());
  EXPECT_EQ(answered(*any)["lcsc"], n);
  auto named = get_part(state_, n, std::string("0-damaged"));
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error(), "The parts library 0-damaged cannot be read (database disk image is malformed); "
                           "delete it or download it again in Settings");
  // A search over every library leaves the damaged one out and answers
  // from the others, as they answer without it.
  SearchPartsArgs args{.query = "resistor", .limit = 500};
  auto searched = search_parts(state_, args);
  ASSERT_TRUE(searched.ok()) << searched.error();
  Json others = Json::array();
  for (const char* key : {"a", "b"}) {
    SearchPartsArgs one = args;
    one.library = key;
    const Json rows = run(one);
    others.insert(others.end(), rows.begin(), rows.end());
  }
  ASSERT_GT(others.size(), 0u);
  // The search over both stops at 500 rows, so the joined list is cut to match: 400 rows from a
  // and 300 from b leave a's 400 and b's first 100.
  if (others.size() > 500) others.erase(others.begin() + 500, others.end());
  EXPECT_EQ(numbers(answered(*searched)), numbers(others));
}

}  // namespace
}  // namespace qm
