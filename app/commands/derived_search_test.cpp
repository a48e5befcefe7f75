// Answers from a library's derived search data against the bare statements,
// byte for byte: the page's requests and the calls of typed queries and
// filter clicks as the page sends them, and the searches of those queries
// in every sort, on generated libraries of 5,000 and 100,000 parts;
// listings (spec values and ranges, manufacturer, package, category and
// subcategory, stock bounds, words, tokens with signs inside, few matches
// and none) page by page in every sort, also on libraries with other part
// indexes and with awkward values (no price, equal and missing maker's part
// numbers, NULL and negative stock); libraries unfit for derived data
// answering from their statements; a query's one-letter and one-digit
// terms, signed words and phrases ending in one character answered from
// the kept sets as FTS5 answers them, also under a tokenizer that does not
// fold capitals; quoted strings of several words matched on the parts'
// kept tokens as FTS5 matches them; concurrent full-text passes of one
// query shared.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <span>
#include <string_view>
#include <thread>

#include "app/commands/search_commands.h"
#include "app/db/cached_answers.h"
#include "app/db/derived_counts.h"
#include "app/db/derived_rows.h"
#include "app/db/derived_search.h"
#include "app/db/fts_terms.h"
#include "app/db/index_words.h"
#include "app/db/open_parts_db.h"
#include "app/db/query_filters.h"
#include "app/db/search.h"
#include "app/db/sqlite.h"
#include "app/db/token_sequences.h"
#include "app/db/word_start_sets.h"
#include "app/db/word_start_terms.h"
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
      // Tokens with signs inside, as they are typed: phrases of several
      // words, the last one often a prefix of one character.
      {"0.1", "0.1", {}},
      {"SOT-2", "SOT-2", {}},
      {"USB-C", "USB-C", {}},
      {"1/4", "1/4", {}},
      {"n-c", "n-c", {}},
      {"1-1", "1-1", {}},
      {"n-channel mosfet sot-2", "n-channel mosfet sot-2", {}},
      {"SOT-23-3 in Diodes", "SOT-23-3", {.category = "Diodes"}},
      {"3.3 and 0.1 from YAGEO", "3.3 0.1", {.manufacturer = "YAGEO"}},
      {"±0.5 and ±1%", "±0.5 ±1%", {}},
      {"±0.", "±0.", {}},
  };
  return table;
}

// Searches narrowed by spec filters, with and without text, each asked page
// by page through its parts of equal stock (most of a library's parts have
// none in stock, so the last pages are all ties).
struct Listing {
  const char* name;
  std::string query;
  FilterSet filters;
  std::int64_t min_stock = 0;
};

const std::vector<Listing>& listings() {
  static const SpecFilter k1_10k{"Resistance", {}, 1000.0, 10000.0};
  static const SpecFilter one_percent{"Tolerance", {"±1%"}, {}, {}};
  static const std::vector<Listing> table = {
      {"capacitance 0.1-1u", "", {.spec_filters = {SpecFilter{"Capacitance", {}, 1e-7, 1e-6}}}},
      {"capacitance up to 1n", "", {.spec_filters = {SpecFilter{"Capacitance", {}, {}, 1e-9}}}},
      {"tolerance 1% or 5%", "", {.spec_filters = {SpecFilter{"Tolerance", {"±1%", "±5%"}, {}, {}}}}},
      {"Resistors 1k-10k", "", {.category = "Resistors", .spec_filters = {k1_10k}}},
      {"Resistors 1k-10k in stock", "", {.category = "Resistors", .spec_filters = {k1_10k}}, 1},
      {"Resistors 1k-10k, stock from 100", "", {.category = "Resistors", .spec_filters = {k1_10k}}, 100},
      {"Resistors 1k-10k, stock from -5", "", {.category = "Resistors", .spec_filters = {k1_10k}}, -5},
      {"Resistors 1k-10k 1%", "", {.category = "Resistors", .spec_filters = {k1_10k, one_percent}}},
      {"chip resistors 1k-10k", "", {.subcategory = "Chip Resistor - Surface Mount", .spec_filters = {k1_10k}}},
      {"package 0402 1k-10k", "", {.package = "0402", .spec_filters = {k1_10k}}},
      {"YAGEO 1k-10k", "", {.manufacturer = "YAGEO", .spec_filters = {k1_10k}}},
      {"YAGEO Resistors 0603 1%", "",
       {.manufacturer = "YAGEO", .category = "Resistors", .package = "0603", .spec_filters = {one_percent}}},
      {"values win over the range", "", {.spec_filters = {SpecFilter{"Tolerance", {"±1%"}, 5.0, 6.0}}}},
      {"unknown value", "", {.spec_filters = {SpecFilter{"Tolerance", {"±0.01‰"}, {}, {}}}}},
      {"unknown key", "", {.spec_filters = {SpecFilter{"No Such Key", {}, 1.0, {}}}}},
      {"resistor 1k-10k", "resistor", {.spec_filters = {k1_10k}}},
      {"0402 in Resistors 1%", "0402", {.category = "Resistors", .spec_filters = {one_percent}}},
      // Listings without spec filters: a manufacturer, a package, a
      // category or subcategory clicked, with and without a word.
      {"YAGEO", "", {.manufacturer = "YAGEO"}},
      {"package 0402", "", {.package = "0402"}},
      {"Resistors", "", {.category = "Resistors"}},
      {"chip resistors", "", {.subcategory = "Chip Resistor - Surface Mount"}},
      {"Capacitors in stock", "", {.category = "Capacitors"}, 1},
      {"Resistors, stock from 100", "", {.category = "Resistors"}, 100},
      {"resistor", "resistor", {}},
      {"capacitor from YAGEO", "capacitor", {.manufacturer = "YAGEO"}},
      // Tokens with signs inside, few matches and none.
      {"0.1uF", "0.1uF", {}},
      {"SOT-23", "SOT-23", {}},
      {"1/4W", "1/4W", {}},
      {"±1", "±1", {}},
      {"1%", "1%", {}},
      {"n-channel mosfet sot-2", "n-channel mosfet sot-2", {}},
      {"NE555", "NE555", {}},
      {"LM358", "LM358", {}},
      {"ESD", "ESD", {}},
      {"no such word", "qqqqq", {}},
  };
  return table;
}

// Every sort the page offers.
constexpr std::string_view kSorts[] = {"stock_desc", "stock_asc", "price_asc", "price_desc", "lcsc_asc", "mpn_asc"};

// A listing's searches: pages of 500 from the first row to past the last,
// two with the stock from low to high, the other sorts' pages at
// `other_sorts_at`, and a small page without a sort (the way of
// searching's own order: by stock, or a text's rank).
std::vector<PageRequest> pages_of(const Listing& l, std::vector<std::int64_t> other_sorts_at = {0, 9500}) {
  std::vector<PageRequest> out;
  for (const std::int64_t offset : {0, 300, 2000, 5000, 9000, 14000, 30000}) {
    out.push_back({"offset " + std::to_string(offset), [=](AppState& s) {
                     return search_parts(s, {.query = l.query, .min_stock = l.min_stock, .limit = 500,
                                             .offset = offset, .sort = SortKey::stock_desc, .filters = l.filters});
                   }});
  }
  for (const std::int64_t offset : {0, 4000}) {
    out.push_back({"stock from low to high, offset " + std::to_string(offset), [=](AppState& s) {
                     return search_parts(s, {.query = l.query, .min_stock = l.min_stock, .limit = 500,
                                             .offset = offset, .sort = SortKey::stock_asc, .filters = l.filters});
                   }});
  }
  for (const std::string_view sort : std::span(kSorts).subspan(2)) {
    for (const std::int64_t offset : other_sorts_at) {
      out.push_back({std::string(sort) + ", offset " + std::to_string(offset), [=](AppState& s) {
                       return search_parts(s, {.query = l.query, .min_stock = l.min_stock, .limit = 500,
                                               .offset = offset, .sort = parse_sort_key(std::string(sort)), .filters = l.filters});
                     }});
    }
  }
  out.push_back({"no sort, offset 7", [=](AppState& s) {
                   return search_parts(s, {.query = l.query, .min_stock = l.min_stock, .limit = 20, .offset = 7,
                                           .filters = l.filters});
                 }});
  return out;
}

// The rows of a listing (its full-text query's, with a text) as the
// derived data answers them; nothing when it leaves them to the statement.
std::optional<Result<PartRecords>> derived_listing(const PartsDb& db, const Listing& l, std::int64_t offset,
                                                   SortKey sort = SortKey::stock_desc) {
  const PartQuery q = read_part_query(std::string(l.query), l.filters);
  const auto fts = q.text ? std::optional(q.text->fts) : std::nullopt;
  return derived_rows(db, {fts, q.filters, l.min_stock, sort, 500, offset});
}

// The page's calls for one interaction, in the page's order, as requests.
std::vector<PageRequest> calls_of(const Interaction& in, AppState& bare_state) {
  std::vector<PageRequest> out;
  const OptionalText query = in.query;
  const FilterSet f = in.filters;
  out.push_back({"search", [=](AppState& s) {
                   return search_parts(s, {.query = query.value_or(""), .limit = 100, .sort = SortKey::stock_desc,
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

TEST_P(DerivedAnswers, AreThoseOfTheStatementsForTypedQueriesInEverySort) {
  for (const auto& in : interactions()) {
    std::vector<PageRequest> searches;
    for (const std::string_view sort : kSorts) {
      searches.push_back({"search by " + std::string(sort), [=](AppState& s) {
                            return search_parts(s, {.query = in.query, .limit = 100, .sort = parse_sort_key(std::string(sort)),
                                                    .filters = in.filters});
                          }});
    }
    expect_same(searches, in.name);
  }
}

TEST_P(DerivedAnswers, AreThoseOfTheStatementsForListingsBySpecFilters) {
  for (const auto& l : listings()) expect_same(pages_of(l), l.name);
}

// The listings really come from the derived data, in every sort and at
// any offset.
TEST_P(DerivedAnswers, ListingsBySpecFiltersAnswerFromTheDerivedData) {
  const auto db = derived_.libraries["a"];
  for (const auto& l : listings()) {
    for (const SortKey sort : {SortKey::stock_desc, SortKey::stock_asc, SortKey::price_asc, SortKey::price_desc,
                               SortKey::lcsc_asc, SortKey::mpn_asc}) {
      for (const std::int64_t offset : {0, 10000}) {
        auto rows = derived_listing(*db, l, offset, sort);
        ASSERT_TRUE(rows.has_value()) << l.name;
        EXPECT_TRUE(rows->ok()) << l.name;
      }
    }
  }
}

// The counts must really come from the derived data: they answer the same
// with the statements made unable to run.
TEST_P(DerivedAnswers, AnswerWithoutTheStatements) {
  const auto db = derived_.libraries["a"];
  const PartQuery f = read_part_query(std::string("resistor"), {.category = "Resistors"});
  auto categories = derived_categories(*db, without_counted(f, CountedFilter::category));
  const PartQuery p = without_counted(f, CountedFilter::package);
  auto packages = derived_packages(*db, p);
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
    const std::string signed_term = "\"±" + std::string(1, c) + "\"*";
    for (const std::string& fts : {term, "resistor* " + term, term + " \"0402\"", term + " 1* r*", signed_term,
                                   fts_query("±" + std::string(1, c)), fts_query("°" + std::string(1, c) + " r"),
                                   "\"(" + std::string(1, c) + "\"* \"°" + std::string(1, c) + "\""}) {
      auto got = search->matches(*db, fts);
      auto want = read_full_text_parts(*db, search->data().lcsc, fts);
      ASSERT_TRUE(got.ok() && want.ok()) << fts;
      ASSERT_TRUE(got->has_value() && want->has_value()) << fts;
      EXPECT_TRUE(***got == **want) << fts;
    }
    // A sign the tokenizer drops before the character: its kept set.
    const std::size_t k = kWordStartCharacters.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (search->data().word_starts[k].empty()) continue;
    for (const std::string& fts : {signed_term, fts_query("±" + std::string(1, c))}) {
      const auto split = split_word_start_terms(fts, search->data());
      ASSERT_TRUE(split.has_value()) << fts;
      EXPECT_EQ(split->kept.size(), 1u) << fts;
      EXPECT_TRUE(split->rest.empty()) << fts;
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
  for (const std::string typed : {"resistor 0402 1%", "capacitor 100nF x7r", "res 10k 1% 0402", "% 4.7k r 1",
                                  "±1% 10k ×2", "°C 0.1uF ±5", "USB-C SOT-23 n-channel", "1/4W 3.3V 0.1u"}) {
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
  // A quoted string of several words is looked for in the parts' kept
  // tokens; without them, one ending in a one-character prefix is answered
  // as an OR of phrases of two-character prefixes.
  DerivedData without_tokens = search->data();
  without_tokens.token_bytes.clear();
  without_tokens.token_at.clear();
  for (const std::string fts : {"\"0.1\"*", "\"usb-c\"*", "resistor \"n-c\"*"}) {
    const auto split = split_word_start_terms(fts, search->data());
    ASSERT_TRUE(split.has_value()) << fts;
    EXPECT_EQ(split->token_phrases.size(), 1u) << fts;
    EXPECT_TRUE(split->phrases.empty()) << fts;
    const auto split_without = split_word_start_terms(fts, without_tokens);
    ASSERT_TRUE(split_without.has_value()) << fts;
    EXPECT_EQ(split_without->phrases.size(), 1u) << fts;
  }
}

// Every prefix of two and three characters of the index's words (from
// their frequent words' kept sets and passes over the others, or their own
// kept sets), and its frequent words whole (bare, quoted, with capitals):
// what FTS5 matches.
TEST_P(DerivedAnswers, PrefixesAndFrequentWordsMatchWhatFts5Matches) {
  const auto db = derived_.libraries["a"];
  const auto search = db->derived();
  const DerivedData& d = search->data();
  ASSERT_FALSE(d.frequent_words.empty()) << "frequent words are kept";
  ASSERT_EQ(d.frequent_words.size(), d.frequent_sets.size());
  std::vector<std::string> texts;
  std::string last2, last3;
  std::size_t many_rare = 0;
  for (std::size_t i = 0; i + 1 < d.index_word_at.size(); ++i) {
    const std::string word = d.index_words.substr(d.index_word_at[i], d.index_word_at[i + 1] - d.index_word_at[i]);
    const bool alnum = std::all_of(word.begin(), word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!alnum) continue;
    for (auto [n, last] : {std::pair{std::size_t{2}, &last2}, std::pair{std::size_t{3}, &last3}}) {
      if (word.size() < n || word.compare(0, n, *last) == 0) continue;
      *last = word.substr(0, n);
      texts.push_back(*last + "*");
      if (const auto w = prefix_words(d, *last, kMostRareWords); w && !w->frequent.empty() && w->rare.size() > kMostWordsOfAPrefix) {
        ++many_rare;
      }
    }
  }
  EXPECT_GT(many_rare, 0u) << "some prefixes have frequent words and more rare ones than one OR takes";
  if (GetParam().parts >= 100000) {
    EXPECT_FALSE(d.prefixes.empty()) << "some prefixes of many rare words keep their sets";
  }
  for (const std::uint32_t i : d.frequent_words) {
    std::string word = d.index_words.substr(d.index_word_at[i], d.index_word_at[i + 1] - d.index_word_at[i]);
    texts.push_back(word);
    texts.push_back("\"" + word + "\"");
    texts.push_back("\"" + word + "%\" 0*");
    texts.push_back("\"(" + word + "\"");
    texts.push_back(word + "*");
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    texts.push_back(word);
    texts.push_back(word.substr(0, 2) + "* r*");
  }
  search->forget_matches();
  for (const std::string& fts : texts) {
    auto got = search->matches(*db, fts);
    auto want = read_full_text_parts(*db, d.lcsc, fts);
    ASSERT_TRUE(got.ok() && want.ok()) << fts;
    ASSERT_EQ(got->has_value(), want->has_value()) << fts;
    if (*got) {
      EXPECT_TRUE(***got == **want) << fts;
    }
  }
}

// The words of each column of some of the library's full-text rows, as
// runs of ASCII letters and digits, with the column's text.
struct RowColumns {
  std::vector<std::string> texts;
  std::vector<std::vector<std::string>> words;
};

std::vector<RowColumns> some_rows(const PartsDb& db, std::size_t rows) {
  auto stmt = SqliteStmt::prepare(db.connection, "SELECT mfr, description, manufacturer, package, category, subcategory "
                                                 "FROM parts_fts WHERE rowid % 613 = 5 LIMIT ?1");
  EXPECT_TRUE(stmt.ok());
  EXPECT_TRUE(stmt->bind(1, SqlValue{static_cast<std::int64_t>(rows)}).ok());
  std::vector<RowColumns> out;
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    RowColumns r;
    for (int c = 0; c < 6; ++c) {
      const std::string text = stmt->text_or(c, "");
      std::vector<std::string> words;
      for (std::size_t i = 0; i < text.size();) {
        if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
        words.push_back(text.substr(i, j - i));
        i = j;
      }
      r.texts.push_back(text);
      r.words.push_back(std::move(words));
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Quoted strings of several words (tokens with signs inside) are looked
// for in the parts' kept tokens: what FTS5 matches, whether the words
// follow each other in one column, end a column, run to three words or
// more, repeat, or meet only across two columns (which FTS5 does not
// match), with and without the prefix star, several in one query and
// beside other words.
TEST_P(DerivedAnswers, PhrasesOnTheKeptTokensMatchWhatFts5Matches) {
  const auto db = derived_.libraries["a"];
  const auto search = db->derived();
  const DerivedData& d = search->data();
  ASSERT_TRUE(has_token_sequences(d)) << "the parts' tokens are kept";
  std::vector<std::string> texts = {
      "\"0.1\"*", "\"3.3\"*", "\"1/4\"*", "\"SOT-2\"*", "\"n-c\"*", "\"USB-C\"*", "\"usb-c\"", "\"1-1\"",
      "\"1-1\"*", "\"0-0\"*", "\"5-5-5\"", "\"sot-23-3\"", "\"sot-23-3\"*", "\"SOT-23-\"*", "\"1/4-\"*",
      "\"62.5mW-0402\"", "\"0.1\"* \"sot-2\"*", "resistor* \"0.5\"*", "\"1/4\"* r*", "\"no-such-word\"",
      "\"qqqq-1\"*", "\"1-qqqq\"*", "\"thick-film-resistor\"", "\"resistor-thick\"", fts_query("n-channel mosfet sot-2"),
      fts_query("0.1uF 1/4W 3.3V"), fts_query("SMD,D6.3xL5.4mm"), fts_query("±0.5% 62.5mW")};
  for (const RowColumns& row : some_rows(*db, GetParam().parts >= 100000 ? 12 : 24)) {
    for (std::size_t c = 0; c < row.words.size(); ++c) {
      const auto& words = row.words[c];
      // Each column's text as typed, key by key.
      for (std::size_t n = 1; n <= row.texts[c].size() && n <= 24; ++n) {
        if ((row.texts[c][n - 1] & 0xC0) == 0x80) continue;
        texts.push_back(fts_query(row.texts[c].substr(0, n)));
      }
      if (words.empty()) continue;
      // The column's last two and three words, and its last word with the
      // next column's first.
      if (words.size() >= 2) texts.push_back("\"" + words[words.size() - 2] + "-" + words.back() + "\"");
      if (words.size() >= 3) {
        texts.push_back("\"" + words[words.size() - 3] + "-" + words[words.size() - 2] + "-" + words.back().substr(0, 1) + "\"*");
      }
      for (std::size_t next = c + 1; next < row.words.size(); ++next) {
        if (row.words[next].empty()) continue;
        texts.push_back("\"" + words.back() + "-" + row.words[next].front() + "\"");
        texts.push_back("\"" + words.back() + "-" + row.words[next].front().substr(0, 1) + "\"*");
        break;
      }
    }
  }
  search->forget_matches();
  std::size_t on_tokens = 0;
  for (const std::string& fts : texts) {
    if (fts.empty()) continue;
    // A lone quoted string of several words goes to the kept tokens.
    if (fts.find(' ') == std::string::npos && phrase_words(fts)) {
      const auto split = split_word_start_terms(fts, d);
      EXPECT_TRUE(split && split->token_phrases.size() == 1 && split->rest.empty()) << fts;
      ++on_tokens;
    }
    auto got = search->matches(*db, fts);
    auto want = read_full_text_parts(*db, d.lcsc, fts);
    ASSERT_TRUE(got.ok() && want.ok()) << fts;
    ASSERT_EQ(got->has_value(), want->has_value()) << fts;
    if (*got) {
      EXPECT_TRUE(***got == **want) << fts;
    }
  }
  EXPECT_GT(on_tokens, 50u) << "many of these are lone phrases";
}

INSTANTIATE_TEST_SUITE_P(Libraries, DerivedAnswers,
                         testing::Values(Library{"Small", 5000, 1}, Library{"Parts100k", 100000, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of a generated library with its part indexes replaced by
// `indexes`: other plans, which order parts of equal stock otherwise.
std::filesystem::path with_part_indexes(const std::string& name, const std::string& indexes) {
  const auto path = testing_support::temp_root() / name;
  std::filesystem::remove(path);
  const auto run = [](const std::filesystem::path& file, int flags, const std::string& sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(raw);
    if (rc != SQLITE_OK) throw std::runtime_error(message);
  };
  run(testing_support::generated("0003", 20000, 3).file, SQLITE_OPEN_READONLY, "VACUUM INTO '" + path.string() + "'");
  run(path, SQLITE_OPEN_READWRITE,
      "DROP INDEX idx_parts_category_stock; DROP INDEX idx_parts_stock_category; DROP INDEX idx_parts_package_stock; "
      "DROP INDEX idx_parts_manufacturer_stock; " +
          indexes + " ANALYZE; PRAGMA journal_mode=WAL;");
  return path;
}

struct OtherIndexes {
  const char* name;
  std::string indexes;
  bool derived_answers;  // whether the derived data answers (every order ends with the part number)
};

void PrintTo(const OtherIndexes& o, std::ostream* os) { *os << o.name; }

class DerivedListingsOtherIndexes : public testing::TestWithParam<OtherIndexes> {};

TEST_P(DerivedListingsOtherIndexes, AreThoseOfTheStatements) {
  const auto path = with_part_indexes(std::string(GetParam().name) + ".sqlite3", GetParam().indexes);
  AppState bare, derived;
  bare.libraries["a"] = *open_parts_db(path);
  derived.libraries["a"] = *open_parts_db(path);
  warm_up_library(*derived.libraries["a"]);
  ASSERT_NE(derived.libraries["a"]->derived(), nullptr);
  for (const auto& l : listings()) {
    for (const auto& r : pages_of(l, {0})) {
      EXPECT_EQ(reply_of(r, derived), reply_of(r, bare)) << l.name << ": " << r.name;
    }
    if (l.query.empty() && !l.filters.manufacturer && !l.filters.package && !l.filters.subcategory) {
      EXPECT_EQ(derived_listing(*derived.libraries["a"], l, 0).has_value(), GetParam().derived_answers) << l.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, DerivedListingsOtherIndexes,
    testing::Values(OtherIndexes{"no_part_indexes", "", true},
                    OtherIndexes{"stock_descending", "CREATE INDEX s ON parts(stock DESC, package, category_id);", true},
                    OtherIndexes{"category_then_stock",
                                 "CREATE INDEX s ON parts(category_id, stock DESC, manufacturer_id DESC);", true},
                    OtherIndexes{"package_without_byte_order",
                                 "CREATE INDEX s ON parts(stock, package COLLATE NOCASE, category_id);", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Values the generator does not write: parts without a price, prices
// stored as integers, equal and missing maker's part numbers, texts
// outside ASCII, stocks that are NULL or below zero. Every sort and stock
// bound answers as the statements do.
// Opens `file` as library "a" of both states, and builds the derived data
// of `derived`'s copy only: `bare` answers from the statements.
void open_bare_and_derived(const std::filesystem::path& file, AppState& bare, AppState& derived) {
  for (AppState* state : {&bare, &derived}) {
    auto db = open_parts_db(file);
    ASSERT_TRUE(db.ok()) << db.error();
    state->libraries["a"] = *db;
  }
  warm_up_library(*derived.libraries["a"]);
}

TEST(DerivedAnswersAwkwardValues, EverySortAnswersAsTheStatements) {
  testing_support::TempDir dir;
  const auto file = dir / "awkward.sqlite3";
  std::filesystem::copy_file(testing_support::generated("0003", 20000, 5).file, file);
  testing_support::run_sql(file,
                           "UPDATE parts SET unit_price = NULL WHERE lcsc % 7 = 0;"
                           "UPDATE parts SET unit_price = CAST(unit_price * 10 AS INTEGER) WHERE lcsc % 5 = 0;"
                           "UPDATE parts SET unit_price = 0.5 WHERE lcsc % 9 = 0;"
                           "UPDATE parts SET mfr = NULL WHERE lcsc % 11 = 0;"
                           "UPDATE parts SET mfr = '' WHERE lcsc % 23 = 0;"
                           "UPDATE parts SET mfr = 'SAME' WHERE lcsc % 13 = 0;"
                           "UPDATE parts SET mfr = 'Ünïcode ' || (lcsc % 3) WHERE lcsc % 29 = 0;"
                           "UPDATE parts SET stock = NULL WHERE lcsc % 17 = 0;"
                           "UPDATE parts SET stock = -3 WHERE lcsc % 19 = 0;");
  AppState bare, derived;
  ASSERT_NO_FATAL_FAILURE(open_bare_and_derived(file, bare, derived));
  ASSERT_NE(derived.libraries["a"]->derived(), nullptr);
  for (const std::string query : {"", "resistor", "capacitor 1"}) {
    for (const std::int64_t min_stock : {-5, 0, 1, 50}) {
      for (const std::string_view sort : kSorts) {
        for (const std::int64_t offset : {0, 700, 4000}) {
          const FilterSet f = query.empty() ? FilterSet{.category = "Resistors"} : FilterSet{};
          const PageRequest r{"page", [=](AppState& s) {
                                return search_parts(s, {.query = query, .min_stock = min_stock, .limit = 300,
                                                        .offset = offset, .sort = parse_sort_key(std::string(sort)), .filters = f});
                              }};
          EXPECT_EQ(reply_of(r, derived), reply_of(r, bare))
              << "\"" << query << "\" from " << min_stock << " by " << sort << " at " << offset;
        }
      }
    }
  }
}

// A library whose texts compare other than byte by byte gets no derived
// data: its statements group and order those texts their own way.
TEST(DerivedAnswersUnfit, TextsComparedOtherwiseAnswerFromTheStatements) {
  testing_support::TempDir dir;
  const auto file = dir / "nocase.sqlite3";
  std::filesystem::copy_file(testing_support::generated().file, file);
  testing_support::run_sql(file,
                           "CREATE TABLE m2 (id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE);"
                           "INSERT INTO m2 SELECT id, name FROM manufacturers; DROP TABLE manufacturers;"
                           "ALTER TABLE m2 RENAME TO manufacturers;");
  auto db = open_parts_db(file);
  ASSERT_TRUE(db.ok()) << db.error();
  warm_up_library(**db);
  EXPECT_EQ((*db)->derived(), nullptr);
}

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
  ASSERT_NO_FATAL_FAILURE(open_bare_and_derived(file, bare, derived));
  const auto search = derived.libraries["a"]->derived();
  ASSERT_NE(search, nullptr);
  EXPECT_FALSE(search->data().words_fold_case);
  for (const std::string query : {"R", "r", "resistor R", "resistor r", "C1", "capacitor C", "re", "Resistor", "\"resistor\""}) {
    for (const auto& call : calls_of({query.c_str(), query, {}}, bare)) {
      forget_answers(bare);
      forget_answers(derived);
      EXPECT_EQ(reply_of(call, derived), reply_of(call, bare)) << query << ": " << call.name;
    }
  }
}

// The frequent words' passes of a build stop with their caller's
// statements, on every connection, and leave no sets behind.
TEST(DerivedAnswersBuild, FrequentWordsPassesStopWithTheirCaller) {
  auto db = open_generated();
  warm_up_library(*db);
  const auto search = db->derived();
  ASSERT_NE(search, nullptr);
  DerivedData d;
  d.lcsc = search->data().lcsc;
  std::atomic<bool> stop{false};
  const StatementStopScope scope(stop);
  std::size_t last_done = 0, last_total = 0;
  const auto st = read_word_starts(*db, d, 3, [&](std::size_t done, std::size_t total) {
    // The first pass after the characters' is a frequent word's.
    if (done == kWordStartCharacters.size() + 1) stop = true;
    last_done = done;
    last_total = total;
  });
  ASSERT_GT(last_total, kWordStartCharacters.size() + 4) << "frequent words' passes were to come";
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(is_query_stop(st.error())) << st.error().message;
  EXPECT_LT(last_done, last_total);
  EXPECT_TRUE(d.word_starts.empty());
  EXPECT_TRUE(d.frequent_sets.empty());
  EXPECT_TRUE(d.prefix_sets.empty());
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
