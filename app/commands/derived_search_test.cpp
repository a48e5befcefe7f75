// Answers from a library's derived search data against the bare statements,
// byte for byte: the page's requests and the calls of typed queries and
// filter clicks as the page sends them, on generated libraries of 5,000
// and 100,000 parts; a library unfit for derived data answering from its
// statements; a query's one-letter and one-digit terms answered from the
// kept word-start sets as FTS5 answers them, also under a tokenizer that
// does not fold capitals; concurrent full-text passes of one query shared.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "app/commands/search_commands.h"
#include "app/db/cached_answers.h"
#include "app/db/derived_search.h"
#include "app/db/open_parts_db.h"
#include "app/db/query_filters.h"
#include "app/db/word_start_sets.h"
#include "tests/support/page_requests.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_library.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qm {
namespace {

using testing_support::open_generated;
using testing_support::page_requests;
using testing_support::PageRequest;
using testing_support::reply_of;

// One keystroke or filter click: the query and filters the page then asks
// its search, its three counts, the category facets (with a category) and
// the value facets of each enum key with.
struct Interaction {
  const char* name;
  std::string query;
  FilterSet filters;
};

const std::vector<Interaction>& interactions() {
  static const std::vector<Interaction> table = {
      {"r", "r", {}},
      {"res", "res", {}},
      {"resistor", "resistor", {}},
      {"0402", "0402", {}},
      {"C1", "C1", {}},
      {"resistor 0402", "resistor 0402", {}},
      {"resistor 0402 1%", "resistor 0402 1%", {}},
      {"10k 1%", "10k 1%", {}},
      {"4.7k", "4.7k", {}},
      {"quoted", "\"0402\"", {}},
      {"unbalanced quote", "\"0402", {}},
      {"Resistors", "", {.category = "Resistors"}},
      {"Resistors 1k-10k", "",
       {.category = "Resistors", .spec_filters = {SpecFilter{"Resistance", {}, 1000.0, 10000.0}}}},
      {"Resistors 1k-10k 1% thick film", "",
       {.category = "Resistors",
        .spec_filters = {SpecFilter{"Resistance", {}, 1000.0, 10000.0}, SpecFilter{"Tolerance", {"±1%"}, {}, {}},
                         SpecFilter{"Type", {"Thick Film Resistors"}, {}, {}}}}},
      {"resistor in Resistors, YAGEO 0402", "resistor",
       {.manufacturer = "YAGEO", .category = "Resistors", .package = "0402"}},
      {"chip resistors, unknown value", "",
       {.subcategory = "Chip Resistor - Surface Mount", .spec_filters = {SpecFilter{"Tolerance", {"±0.01‰"}, {}, {}}}}},
      {"unknown key", "", {.category = "Capacitors", .spec_filters = {SpecFilter{"No Such Key", {}, 1.0, {}}}}},
      {"padded key, blank value", "x7r",
       {.category = "Capacitors", .spec_filters = {SpecFilter{" Capacitance ", {""}, 1e-7, {}}}}},
      {"unknown manufacturer", "", {.manufacturer = "Nobody"}},
      // A word's first key: one letter or digit, alone or after words.
      {"1", "1", {}},
      {"C", "C", {}},
      {"resistor 0", "resistor 0", {}},
      {"resistor 0402 1", "resistor 0402 1", {}},
      {"capacitor 1", "capacitor 1", {}},
      {"r 1", "r 1", {}},
      {"4.7k r", "4.7k r", {}},
      {"1% 1", "1% 1", {}},
      {"a word the tokenizer drops, then r", "% r", {}},
      {"no such word, then r", "qqqqq r", {}},
      {"quoted, then 1", "\"0402\" 1", {}},
      {"1 in Resistors, YAGEO", "1", {.manufacturer = "YAGEO", .category = "Resistors"}},
  };
  return table;
}

// The page's calls for one interaction, in the page's order, as requests.
std::vector<PageRequest> calls_of(const Interaction& in, AppState& bare_state) {
  std::vector<PageRequest> out;
  const OptionalText query = in.query;
  const FilterSet f = in.filters;
  out.push_back({"search", [=](AppState& s) {
                   return search_parts(s, {.query = query.value_or(""), .limit = 100, .sort = std::string("stock_desc"),
                                           .filters = f});
                 }});
  out.push_back({"categories", [=](AppState& s) { return get_categories(s, {}, query, f); }});
  out.push_back({"packages", [=](AppState& s) { return get_packages(s, {}, query, f); }});
  out.push_back({"manufacturers", [=](AppState& s) { return get_manufacturers(s, {}, query, f); }});
  if (!f.category) return out;
  out.push_back({"category facets", [=](AppState& s) { return get_category_facets(s, {}, *f.category, f.subcategory); }});
  // The enum keys the panel shows, from the bare library's answer.
  auto facets = get_category_facets(bare_state, {}, *f.category, f.subcategory);
  if (!facets) return out;
  for (const auto& facet : testing_support::answered(*facets)) {
    if (facet["kind"] != "enum") continue;
    const std::string key = facet["key"];
    // Each list leaves out the filter on its own key.
    FilterSet others = f;
    std::erase_if(others.spec_filters, [&](const SpecFilter& s) { return s.key == key; });
    out.push_back({"values " + key, [=](AppState& s) { return get_spec_value_facets(s, {}, key, query, others); }});
  }
  return out;
}

void forget_answers(AppState& state) {
  for (auto& [key, db] : state.libraries) db->answers().clear();
}

struct Library {
  const char* name;
  std::int64_t parts;
  std::uint64_t seed;
};

void PrintTo(const Library& l, std::ostream* os) { *os << l.name; }

class DerivedAnswers : public testing::TestWithParam<Library> {
 protected:
  // Both copies of each library are opened and warmed once for the suite.
  void SetUp() override {
    static std::map<std::string, std::pair<std::shared_ptr<PartsDb>, std::shared_ptr<PartsDb>>> opened;
    auto& [bare, derived] = opened[GetParam().name];
    if (!bare) {
      bare = open_generated("0003", GetParam().parts, GetParam().seed);
      derived = open_generated("0003", GetParam().parts, GetParam().seed);
      warm_up_library(*derived);
    }
    ASSERT_NE(derived->derived(), nullptr) << "a generated library gets derived data";
    bare_.libraries["a"] = bare;
    derived_.libraries["a"] = derived;
  }

  // Each request's first answer from both, the caches emptied before it.
  void expect_same(const std::vector<PageRequest>& requests, const std::string& where) {
    for (const auto& r : requests) {
      forget_answers(bare_);
      forget_answers(derived_);
      EXPECT_EQ(reply_of(r, derived_), reply_of(r, bare_)) << where << ": " << r.name;
    }
  }

  AppState bare_, derived_;
};

TEST_P(DerivedAnswers, AreThoseOfTheStatementsForThePagesRequests) {
  expect_same(page_requests(), "page request");
  expect_same(page_requests(std::string("a")), "page request naming the library");
}

TEST_P(DerivedAnswers, AreThoseOfTheStatementsForTypedQueriesAndFilterClicks) {
  for (const auto& in : interactions()) expect_same(calls_of(in, bare_), in.name);
}

// The counts must really come from the derived data: they answer the same
// with the statements made unable to run.
TEST_P(DerivedAnswers, AnswerWithoutTheStatements) {
  const auto db = derived_.libraries["a"];
  const PartQuery f = read_part_query(std::string("resistor"), {.category = "Resistors"});
  auto categories = derived_categories(*db, without_counted(f, CountedFilter::category));
  const PartQuery p = without_counted(f, CountedFilter::package);
  auto packages = derived_packages(*db, p, {"SELECT 1", {}});
  auto values = derived_spec_value_facets(*db, "Tolerance", f);
  ASSERT_TRUE(categories && packages && values);
  ASSERT_TRUE(categories->ok() && packages->ok() && values->ok());
  EXPECT_FALSE((*categories)->empty());
  EXPECT_FALSE((*values)->empty());
  // A text FTS5 rejects is left to the statements (their text match).
  EXPECT_FALSE(derived_categories(*db, read_part_query(std::string("\"0402"), {})).has_value());
}

// A query's terms of one letter or digit come from the kept word-start
// sets; with its other terms, it matches the parts FTS5 matches for the
// whole text, for every such character, capitals included.
TEST_P(DerivedAnswers, WordStartTermsMatchWhatFts5Matches) {
  const auto db = derived_.libraries["a"];
  const auto search = db->derived();
  ASSERT_EQ(search->data().word_starts.size(), kWordStartCharacters.size());
  EXPECT_TRUE(search->data().words_fold_case);
  search->forget_matches();
  std::string characters(kWordStartCharacters);
  for (char c = 'A'; c <= 'Z'; ++c) characters += c;
  for (const char c : characters) {
    const std::string term = std::string(1, c) + "*";
    for (const std::string& fts : {term, "resistor* " + term, term + " \"0402\"", term + " 1* r*"}) {
      auto got = search->matches(*db, fts);
      auto want = read_full_text_parts(*db, search->data().lcsc, fts);
      ASSERT_TRUE(got.ok() && want.ok()) << fts;
      ASSERT_TRUE(got->has_value() && want->has_value()) << fts;
      EXPECT_TRUE(***got == **want) << fts;
    }
  }
}

// Typed key by key, each keystroke's earlier words answered from the sets
// of the keystrokes before and a prefix of a few words from those words'
// sets: still what FTS5 matches for the whole text.
TEST_P(DerivedAnswers, TypedKeystrokesMatchWhatFts5Matches) {
  const auto db = derived_.libraries["a"];
  const auto search = db->derived();
  ASSERT_GT(search->data().index_word_at.size(), 1u) << "the index's words are read";
  search->forget_matches();
  for (const std::string typed : {"resistor 0402 1%", "capacitor 100nF x7r", "res 10k 1% 0402", "% 4.7k r 1"}) {
    for (std::size_t n = 1; n <= typed.size(); ++n) {
      const std::string fts = fts_query(typed.substr(0, n));
      if (fts.empty()) continue;
      auto got = search->matches(*db, fts);
      auto want = read_full_text_parts(*db, search->data().lcsc, fts);
      ASSERT_TRUE(got.ok() && want.ok()) << fts;
      ASSERT_EQ(got->has_value(), want->has_value()) << fts;
      if (*got) {
        EXPECT_TRUE(***got == **want) << fts;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, DerivedAnswers,
                         testing::Values(Library{"Small", 5000, 1}, Library{"Parts100k", 100000, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A library with values of other storage classes gets no derived data and
// answers as before.
TEST(DerivedAnswersUnfit, LibraryWithOddValuesAnswersFromItsStatements) {
  auto db = open_generated("quirks");
  warm_up_library(*db);
  EXPECT_EQ(db->derived(), nullptr);
  EXPECT_FALSE(derived_categories(*db, {}).has_value());
}

// A tokenizer that takes capitals as separators: "R*" is a word it drops,
// so the query's other words alone decide; a capital never takes the small
// letter's set.
TEST(DerivedAnswersOtherTokenizer, CapitalsAreNotTakenForSmallLetters) {
  testing_support::TempDir dir;
  const auto file = dir / "small-letters.sqlite3";
  std::filesystem::copy_file(testing_support::generated().file, file);
  testing_support::run_sql(
      file,
      "CREATE VIRTUAL TABLE small_fts USING fts5(lcsc, mfr, description, manufacturer, package, category, "
      "subcategory, prefix='2 3', tokenize=\"unicode61 categories 'Ll N*'\");"
      "INSERT INTO small_fts(rowid, lcsc, mfr, description, manufacturer, package, category, subcategory) "
      "SELECT rowid, lcsc, mfr, description, manufacturer, package, category, subcategory FROM parts_fts;"
      "DROP TABLE parts_fts; ALTER TABLE small_fts RENAME TO parts_fts");
  AppState bare, derived;
  for (AppState* state : {&bare, &derived}) {
    auto db = open_parts_db(file);
    ASSERT_TRUE(db.ok()) << db.error();
    state->libraries["a"] = *db;
  }
  warm_up_library(*derived.libraries["a"]);
  const auto search = derived.libraries["a"]->derived();
  ASSERT_NE(search, nullptr);
  EXPECT_FALSE(search->data().words_fold_case);
  for (const std::string query : {"R", "r", "resistor R", "resistor r", "C1", "capacitor C"}) {
    for (const auto& call : calls_of({query.c_str(), query, {}}, bare)) {
      forget_answers(bare);
      forget_answers(derived);
      EXPECT_EQ(reply_of(call, derived), reply_of(call, bare)) << query << ": " << call.name;
    }
  }
}

// Identical passes at the same time share one; a kept set answers again.
TEST(DerivedAnswersMatchSets, ConcurrentCallersShareAPass) {
  auto db = open_generated();
  warm_up_library(*db);
  const auto search = db->derived();
  ASSERT_NE(search, nullptr);
  std::vector<std::shared_ptr<const PartSet>> got(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      auto m = search->matches(*db, "resistor*");
      if (m && *m) got[i] = **m;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& g : got) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g, got.front()) << "one pass, one set";
  }
  auto again = search->matches(*db, "resistor*");
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, got.front());
  auto rejected = search->matches(*db, "\"0402");
  ASSERT_TRUE(rejected.ok());
  EXPECT_FALSE(rejected->has_value());
}

}  // namespace
}  // namespace qm
