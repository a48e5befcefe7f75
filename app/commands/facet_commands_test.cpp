// The count and facet commands against brute-force answers from the
// generator's manifest, odd rows and several libraries.
#include <gtest/gtest.h>

#include <map>

#include "app/commands/search_commands.h"
#include "tests/support/test_library.h"
#include "tests/support/test_oracle.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm {
namespace {

using namespace testing_support;

struct CountCase {
  const char* name;
  OptionalText query;
  OracleFilters filters;
  std::string value_key;  // for the value facets
  bool text_match = false;  // FTS5 rejects the query: the counts match it as text
  std::vector<std::string> terms;  // the full-text terms, when not the query's words
};

const CountCase kCountCases[] = {
    {"Everything", std::nullopt, {}, "Tolerance"},
    {"BlankQuery", "  ", {}, "Tolerance"},
    {"Word", "resistor", {}, "Resistance"},
    {"WordAndManufacturer", "0402", {.manufacturer = "YAGEO"}, "Tolerance"},
    {"CategoryAndRange", std::nullopt,
     {.category = "Capacitors", .specs = {SpecFilter{"Capacitance", {}, 1e-7, 1e-6}}}, "Voltage Rated"},
    {"WordAndValues", "dual", {.specs = {SpecFilter{"Number of Channels", {"2"}, {}, {}}}}, "Supply Voltage"},
    {"SubcategoryAndPackage", "x7r",
     {.subcategory = "Multilayer Ceramic Capacitors MLCC - SMD/SMT", .package = "0603"}, "Voltage Rated"},
    {"RejectedByFullText", "AND", {}, "Resistance", true},
    {"DecimalValue", "4.7k", {}, "Resistance", false, {"\"4.7k\"*"}},
    {"TypedTolerance", "resistor 0402 1%", {}, "Tolerance", false, {"resistor", "0402", "\"1%\""}},
    {"UnbalancedQuote", "\"lm358", {}, "Supply Voltage", true},
};

class Counts : public testing::TestWithParam<CountCase> {
 protected:
  static void SetUpTestSuite() { state_.libraries["main"] = open_generated(); }
  static void TearDownTestSuite() { state_.libraries.clear(); }

  // Manifest parts in stock that match the case, leaving out one filter.
  std::vector<const Json*> matching(const CountCase& c, const char* leave_out) const {
    const Json& m = generated().manifest;
    OracleFilters f = c.filters;
    const std::string skip = leave_out;
    if (skip == "category") f.category.reset(), f.subcategory.reset();
    if (skip == "package") f.package.reset();
    if (skip == "manufacturer") f.manufacturer.reset();
    std::vector<std::string> words;
    std::string t;
    if (c.query) {
      std::stringstream in(*c.query);
      for (std::string w; in >> w;) words.push_back(w);
      t = words.empty() ? "" : *c.query;
      if (!c.terms.empty()) words = c.terms;
    }
    std::vector<const Json*> out;
    for (const auto& p : m["parts"]) {
      if (!stock_at_least(p, 1) || !filters_match(m, p, f)) continue;
      if (!words.empty() && !(c.text_match ? like_matches(p, t) : fts_matches(m, p, words))) continue;
      out.push_back(&p);
    }
    return out;
  }

  static std::vector<std::pair<std::string, std::int64_t>> by_count(std::map<std::string, std::int64_t> counts) {
    std::vector<std::pair<std::string, std::int64_t>> v(counts.begin(), counts.end());
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    return v;
  }

  static std::vector<std::pair<std::string, std::int64_t>> name_counts(const Json& rows) {
    std::vector<std::pair<std::string, std::int64_t>> v;
    for (const auto& r : rows) v.emplace_back(r["name"].get<std::string>(), r["count"].get<std::int64_t>());
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](auto& a, auto& b) { return a.second > b.second; }));
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    return v;
  }

  static std::vector<SpecFilter> specs(const CountCase& c) { return c.filters.specs; }

  static AppState state_;
};
AppState Counts::state_;

TEST_P(Counts, CategoriesEqualBruteForce) {
  const auto& c = GetParam();
  const Json& m = generated().manifest;
  std::map<std::pair<std::string, std::string>, std::int64_t> expected;
  for (auto* p : matching(c, "category")) {
    const Json& cat = category_of(m, *p);
    ++expected[{cat["category"].get<std::string>(), text_or_empty(cat["subcategory"])}];
  }
  Json want = Json::array();
  for (const auto& [k, n] : expected) want.push_back(Json{{"category", k.first}, {"subcategory", k.second}, {"count", n}});
  auto got = get_categories(state_, std::nullopt, c.query,
                            {.manufacturer = c.filters.manufacturer, .package = c.filters.package, .spec_filters = specs(c)});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, want);
}

TEST_P(Counts, PackagesEqualBruteForce) {
  const auto& c = GetParam();
  std::map<std::string, std::int64_t> expected;
  for (auto* p : matching(c, "package")) {
    const std::string pkg = text_or_empty((*p)["package"]);
    if ((*p)["package"].is_string() && !pkg.empty() && pkg != "-") ++expected[pkg];
  }
  auto got = get_packages(state_, std::nullopt, c.query,
                          {.manufacturer = c.filters.manufacturer, .category = c.filters.category,
                           .subcategory = c.filters.subcategory, .spec_filters = specs(c)});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(name_counts(*got), by_count(expected));
}

TEST_P(Counts, ManufacturersEqualBruteForce) {
  const auto& c = GetParam();
  std::map<std::string, std::int64_t> expected;
  for (auto* p : matching(c, "manufacturer")) {
    const std::string name = text_or_empty((*p)["manufacturer"]);
    if (!name.empty()) ++expected[name];
  }
  auto got = get_manufacturers(state_, std::nullopt, c.query,
                               {.category = c.filters.category, .subcategory = c.filters.subcategory,
                                .package = c.filters.package, .spec_filters = specs(c)});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(name_counts(*got), by_count(expected));
}

TEST_P(Counts, ValueFacetsEqualBruteForce) {
  const auto& c = GetParam();
  std::map<std::string, std::int64_t> expected;
  for (auto* p : matching(c, "")) {
    std::set<std::string> values;
    for (const auto& s : (*p)["specs"]) {
      if (s[0] == c.value_key) values.insert(text_or_empty(s[1]));
    }
    for (const auto& v : values) ++expected[v];
  }
  Json want = Json::array();
  for (const auto& [v, n] : by_count(expected)) {
    if (want.size() < 300) want.push_back(Json{{"value", v}, {"count", n}});
  }
  auto got = get_spec_value_facets(state_, std::nullopt, c.value_key, c.query,
                                   {c.filters.manufacturer, c.filters.category, c.filters.subcategory,
                                    c.filters.package, specs(c)});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, want);
}

INSTANTIATE_TEST_SUITE_P(Table, Counts, testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CategoryFacets, EqualTheCatalogMergedPerKey) {
  AppState state;
  state.libraries["main"] = open_generated();
  const Json& m = generated().manifest;
  struct Case {
    std::string category;
    OptionalText subcategory;
  };
  for (const auto& c : {Case{"Resistors", std::nullopt}, Case{"Resistors", ""},
                        Case{"Capacitors", "Multilayer Ceramic Capacitors MLCC - SMD/SMT"},
                        Case{"Optoelectronics", std::nullopt}, Case{"", std::nullopt}, Case{"resistors", std::nullopt}}) {
    struct Sum {
      std::int64_t numeric = 0, total = 0;
      std::optional<std::string> unit;
    };
    std::map<std::string, Sum> sums;
    for (const auto& row : m["facet_catalog"]) {
      const Json& cat = m["categories"][row["category_id"].get<std::size_t>() - 1];
      if (cat["category"] != c.category) continue;
      if (c.subcategory && !c.subcategory->empty() && cat["subcategory"] != *c.subcategory) continue;
      Sum& s = sums[row["key"].get<std::string>()];
      s.total += row["part_count"].get<std::int64_t>();
      if (row["kind"] == "numeric") s.numeric += row["part_count"].get<std::int64_t>();
      if (row["unit"].is_string() && (!s.unit || row["unit"].get<std::string>() > *s.unit)) s.unit = row["unit"];
    }
    std::vector<std::pair<std::string, Sum>> order(sums.begin(), sums.end());
    std::sort(order.begin(), order.end(),
              [](auto& a, auto& b) { return a.second.total != b.second.total ? a.second.total > b.second.total : a.first < b.first; });
    Json want = Json::array();
    for (const auto& [key, s] : order) {
      if (want.size() == 30) break;
      want.push_back(Json{{"key", key},
                          {"kind", s.total > 0 && s.numeric * 1.0 / s.total >= 0.6 ? "numeric" : "enum"},
                          {"unit", s.unit ? Json(*s.unit) : Json(nullptr)},
                          {"part_count", s.total}});
    }
    auto got = get_category_facets(state, std::nullopt, c.category, c.subcategory);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, want) << c.category;
  }
}

TEST(ValueFacets, NullValueAndKeyWithTrailingSpace) {
  AppState state;
  state.libraries["q"] = open_generated("quirks", 200, 5);
  auto plain = get_spec_value_facets(state, std::nullopt, "Quirk Key", {}, {});
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(*plain, Json::parse(R"([{"value":"","count":1},{"value":"B","count":1}])"));
  auto spaced = get_spec_value_facets(state, std::nullopt, "Quirk Key ", {}, {});
  ASSERT_TRUE(spaced.ok());
  EXPECT_EQ(*spaced, Json::parse(R"([{"value":"A","count":1}])"));
  auto cats = get_categories(state, std::string("q"), {}, {});
  ASSERT_TRUE(cats.ok());
  // Stock stored as the text '7' compares above every number, as SQLite orders storage classes.
  Json quirks;
  for (const auto& row : *cats) {
    if (row["category"] == "Quirks") quirks = row;
  }
  EXPECT_EQ(quirks, Json::parse(R"({"category":"Quirks","subcategory":"","count":5})"));
}

TEST(SeveralLibraries, CountsAreJoinedFacetsTakeTheFirstNonEmpty) {
  AppState state;
  EXPECT_EQ(*get_packages(state, {}, {}, {}), Json::array());
  EXPECT_EQ(*get_category_facets(state, std::nullopt, "Resistors", std::nullopt), Json::array());

  state.libraries["b-full"] = open_generated("0003", 400, 8);
  state.libraries["a-bare"] = open_generated("no-facet-catalog", 400, 9);
  auto a = get_packages(state, std::string("a-bare"), {}, {});
  auto b = get_packages(state, std::string("b-full"), {}, {});
  auto both = get_packages(state, {}, {}, {});
  ASSERT_TRUE(a.ok() && b.ok() && both.ok());
  Json joined = *a;
  joined.insert(joined.end(), b->begin(), b->end());
  EXPECT_EQ(*both, joined);

  auto named = get_category_facets(state, std::string("a-bare"), "Resistors", std::nullopt);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(*named, Json::array());
  auto first = get_category_facets(state, std::nullopt, "Resistors", std::nullopt);
  auto from_b = get_category_facets(state, std::string("b-full"), "Resistors", std::nullopt);
  ASSERT_TRUE(first.ok() && from_b.ok());
  EXPECT_FALSE(from_b->empty());
  EXPECT_EQ(*first, *from_b);
  auto values = get_spec_value_facets(state, std::nullopt, "Tolerance", {}, {});
  ASSERT_TRUE(values.ok());
  EXPECT_FALSE(values->empty());
  EXPECT_EQ(*get_categories(state, std::string("not-open"), {}, {}), Json::array());
  EXPECT_EQ(*get_spec_value_facets(state, std::string("not-open"), "Tolerance", {}, {}), Json::array());
}

}  // namespace
}  // namespace qm
