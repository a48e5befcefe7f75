// Queries as engineers type them (tolerances, decimal values, part numbers
// with dashes, dots and slashes, units with Ω and µ) find their parts
// through the full-text index, and the counts count the same parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "app/commands/search_commands.h"
#include "app/db/open_parts_db.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_library.h"
#include "tests/support/test_oracle.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm {
namespace {

using namespace testing_support;

// Every part number a search answers, page after page (in part-number
// order: parts of equal rank have no fixed order from page to page).
std::set<std::int64_t> every_page(AppState& state, const std::string& query) {
  std::set<std::int64_t> found;
  for (std::int64_t offset = 0;; offset += kMaxPageSize) {
    auto rows = search_parts(state, {.query = query, .limit = kMaxPageSize, .offset = offset, .sort = SortKey::lcsc_asc});
    EXPECT_TRUE(rows.ok()) << rows.error();
    if (!rows.ok()) return found;
    const Json page = answered(*rows);
    for (const auto& r : page) found.insert(r["lcsc"].get<std::int64_t>());
    if (static_cast<std::int64_t>(page.size()) < kMaxPageSize) return found;
  }
}

// The parts in stock that the category counts add up to.
std::int64_t counted(AppState& state, const std::string& query) {
  auto rows = get_categories(state, std::nullopt, query, {});
  EXPECT_TRUE(rows.ok()) << rows.error();
  std::int64_t total = 0;
  if (rows.ok()) {
    for (const auto& r : *rows) total += r["count"].get<std::int64_t>();
  }
  return total;
}

bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// `word` begins the text or follows a blank in it.
bool holds_word(const std::string& text, const std::string& word) {
  return starts_with(text, word) || holds(text, " " + word);
}

struct TypedQuery {
  const char* name;
  std::string query;
  // The full-text terms that the brute-force answer matches.
  std::vector<std::string> terms;
  // Parts that the person typing means, which must be among the answers.
  std::function<bool(const std::string& mfr, const std::string& description, const std::string& package)> meant;
};

const TypedQuery kTypedQueries[] = {
    {"WordPackageAndTolerance", "resistor 0402 1%", {"resistor", "0402", "\"1%\""},
     [](auto&, auto& d, auto& pkg) { return pkg == "0402" && holds(d, "±1% ") && holds(d, "Resistor"); }},
    {"ValueAndTolerance", "10k 1%", {"10k", "\"1%\""}, [](auto&, auto& d, auto&) { return starts_with(d, "10kΩ ±1% "); }},
    {"SignedTolerance", "±5%", {"\"±5%\""}, [](auto&, auto& d, auto&) { return holds(d, "±5%"); }},
    {"DecimalValue", "4.7k", {"\"4.7k\"*"}, [](auto&, auto& d, auto&) { return starts_with(d, "4.7kΩ"); }},
    {"DecimalValueWithOhm", "4.7kΩ", {"\"4.7kΩ\"*"}, [](auto&, auto& d, auto&) { return holds(d, "4.7kΩ"); }},
    {"ValueWithOhm", "10kΩ", {"\"10kΩ\"*"}, [](auto&, auto& d, auto&) { return holds_word(d, "10kΩ"); }},
    {"DecimalMicrofarad", "4.7uF", {"\"4.7uF\"*"}, [](auto&, auto& d, auto&) { return holds(d, "4.7uF"); }},
    {"DecimalVoltage", "3.3V", {"\"3.3V\"*"}, [](auto&, auto& d, auto&) { return starts_with(d, "3.3V "); }},
    {"Fraction", "1/4W", {"\"1/4W\"*"}, [](auto&, auto& d, auto&) { return holds(d, "1/4W"); }},
    {"DashedPackage", "SOT-23", {"\"SOT-23\"*"}, [](auto&, auto&, auto& pkg) { return starts_with(pkg, "SOT-23"); }},
    {"DashedPartNumber", "RC0402FR-07", {"\"RC0402FR-07\"*"},
     [](auto& mfr, auto&, auto&) { return starts_with(mfr, "RC0402FR-07"); }},
    {"SlashedPartNumber", "MCP1700T-3302E/TT", {"\"MCP1700T-3302E/TT\"*"},
     [](auto& mfr, auto&, auto&) { return mfr == "MCP1700T-3302E/TT"; }},
};

class TypedQueries : public testing::TestWithParam<TypedQuery> {
 protected:
  static void SetUpTestSuite() { state_.libraries["main"] = open_generated(); }
  static void TearDownTestSuite() { state_.libraries.clear(); }
  static AppState state_;
};
AppState TypedQueries::state_;

TEST_P(TypedQueries, FindTheirPartsAndCountThem) {
  const auto& c = GetParam();
  const Json& m = generated().manifest;
  std::set<std::int64_t> expected, meant;
  std::int64_t in_stock = 0;
  for (const auto& p : m["parts"]) {
    const auto lcsc = p["lcsc"].get<std::int64_t>();
    // A search without a lowest stock still asks for stock >= 0.
    if (!stock_at_least(p, 0)) continue;
    if (fts_matches(m, p, c.terms)) {
      expected.insert(lcsc);
      in_stock += stock_at_least(p, 1);
    }
    if (c.meant(text_or_empty(p["mfr"]), text_or_empty(p["description"]), text_or_empty(p["package"]))) {
      meant.insert(lcsc);
    }
  }
  ASSERT_FALSE(meant.empty()) << "the generated library holds no part the case means";
  const std::set<std::int64_t> found = every_page(state_, c.query);
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(std::includes(found.begin(), found.end(), meant.begin(), meant.end()));
  EXPECT_EQ(counted(state_, c.query), in_stock);
}

INSTANTIATE_TEST_SUITE_P(Table, TypedQueries, testing::ValuesIn(kTypedQueries),
                         [](const auto& info) { return std::string(info.param.name); });

// The generator writes micro as "u" and no part number with a dot, so a few
// parts written as catalogs often write them are added to a copy.
TEST(TypedQueriesOnAddedParts, FindMicroUnitsAndDottedPartNumbers) {
  TempDir dir;
  const auto file = dir / "typed.sqlite3";
  std::filesystem::copy_file(generated().file, file);
  const char* rows[][4] = {
      {"9000001", "LM1117MPX-3.3/NOPB", "SOT-223", "3.3V 800mA Low Dropout Linear Regulator"},
      {"9000002", "CL21A106KAYNNNE", "0805", "10µF ±10% 25V X5R 0805 Multilayer Ceramic Capacitor"},
      {"9000003", "SWPA4030S4R7MT", "4030", "4.7µH ±20% 1.5A Power Inductor"},
  };
  std::string sql;
  for (const auto& r : rows) {
    sql += std::string("INSERT INTO parts (lcsc, category_id, manufacturer_id, mfr, package, description, stock) VALUES (") +
           r[0] + ", 1, 1, '" + r[1] + "', '" + r[2] + "', '" + r[3] + "', 100);";
    sql += std::string("INSERT INTO parts_fts (rowid, lcsc, mfr, description, package) VALUES (") + r[0] + ", '" +
           r[0] + "', '" + r[1] + "', '" + r[3] + "', '" + r[2] + "');";
  }
  run_sql(file, sql);
  auto db = open_parts_db(file);
  ASSERT_TRUE(db.ok()) << db.error();
  AppState state;
  state.libraries["typed"] = *db;

  const std::pair<std::string, std::set<std::int64_t>> cases[] = {
      {"10µF", {9000002}},
      {"10µF 25V", {9000002}},
      {"4.7µ", {9000003}},
      {"4.7µH", {9000003}},
      {"±10% 10µF", {9000002}},
      {"LM1117MPX-3.3", {9000001}},
      {"LM1117MPX-3.3/NOPB", {9000001}},
  };
  for (const auto& [query, want] : cases) {
    EXPECT_EQ(every_page(state, query), want) << query;
    EXPECT_EQ(counted(state, query), static_cast<std::int64_t>(want.size())) << query;
  }
}

}  // namespace
}  // namespace qm
