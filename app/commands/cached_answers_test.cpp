// Answers from the libraries' answer caches against first answers, byte for
// byte over the page's requests; the warm-up's unfiltered lists; the bound
// in bytes; and that an answer of a library that was replaced or removed is
// never given after the swap, also for a query that ran across it.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <set>
#include <shared_mutex>
#include <thread>

#include "app/commands/search_commands.h"
#include "app/db/cached_answers.h"
#include "tests/support/page_requests.h"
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

void forget_answers(AppState& state) {
  for (auto& [key, db] : state.libraries) db->answers().clear();
}

std::size_t cached_entries(AppState& state) {
  std::size_t n = 0;
  for (auto& [key, db] : state.libraries) n += db->answers().entries();
  return n;
}

// Each request's first answer: every cache emptied before it.
std::vector<std::string> first_answers(AppState& state, const std::vector<PageRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) {
    forget_answers(state);
    out.push_back(reply_of(r, state));
  }
  return out;
}

std::vector<std::string> answers(AppState& state, const std::vector<PageRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(reply_of(r, state));
  return out;
}

struct Setup {
  const char* name;
  std::vector<std::uint64_t> seeds;  // one library per seed, keys "a", "b", ...
  OptionalText library;                   // the library the requests name
};

void PrintTo(const Setup& s, std::ostream* os) { *os << s.name; }

const Setup kSetups[] = {
    {"OneLibrary", {1}, std::nullopt},
    {"OneNamedLibrary", {1}, std::string("a")},
    {"TwoLibraries", {1, 2}, std::nullopt},
    {"SecondOfTwoNamed", {1, 2}, std::string("b")},
};

class CachedAnswers : public testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    char key = 'a';
    for (auto seed : GetParam().seeds) state_.libraries[std::string(1, key++)] = open_generated("0003", 5000, seed);
  }
  AppState state_;
};

TEST_P(CachedAnswers, AreTheFirstAnswersByteForByte) {
  const auto requests = page_requests(GetParam().library);
  const auto first = first_answers(state_, requests);
  const std::set<std::string> distinct(first.begin(), first.end());
  ASSERT_GT(distinct.size(), requests.size() / 2) << "the table must hold requests with different answers";

  forget_answers(state_);
  const auto filled = answers(state_, requests);  // each request after all those before it
  const std::size_t entries = cached_entries(state_);
  ASSERT_GT(entries, requests.size() / 2);
  const auto again = answers(state_, requests);
  EXPECT_EQ(cached_entries(state_), entries) << "every request asked again is answered from the cache";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(filled[i], first[i]) << requests[i].name;
    EXPECT_EQ(again[i], first[i]) << requests[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, CachedAnswers, testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CachedAnswersWarmUp, KeepsTheUnfilteredListsForEveryWayOfAskingThem) {
  AppState uncached;
  uncached.libraries["a"] = open_generated();
  auto db = open_generated();
  warm_up_library(*db);
  ASSERT_EQ(db->answers().entries(), 3u);
  AppState state;
  state.libraries["a"] = db;
  const FilterSet none{};
  const FilterSet empty{.manufacturer = "", .category = "", .subcategory = "", .package = ""};
  for (const OptionalText& query : {OptionalText{}, OptionalText{""}, OptionalText{" \t"}}) {
    for (const FilterSet* f : {&none, &empty}) {
      using Count = Result<Json> (*)(AppState&, const OptionalText&, const OptionalText&, const FilterSet&);
      for (const Count count : std::initializer_list<Count>{get_categories, get_packages, get_manufacturers}) {
        auto got = count(state, {}, query, *f);
        forget_answers(uncached);
        auto want = count(uncached, {}, {}, {});
        ASSERT_TRUE(got.ok() && want.ok());
        EXPECT_EQ(json_value_text(*got), json_value_text(*want));
      }
    }
  }
  EXPECT_EQ(db->answers().entries(), 3u) << "all of them the kept lists";
}

TEST(CachedAnswersBound, StaysWithinItsBytesAndKeepsTheWarmUpLists) {
  auto db = open_generated();
  warm_up_library(*db);
  const std::size_t kept = db->answers().bytes();
  AppState state;
  state.libraries["a"] = db;
  // Pages of 500 parts (about 170 KB each), more of them than the bound holds.
  std::size_t asked = 0, text_bytes = 0;
  for (const char* sort : {"stock_desc", "stock_asc", "price_asc", "price_desc", "lcsc_asc", "mpn_asc"}) {
    for (std::int64_t min_stock : {0, 1}) {
      for (std::int64_t offset = 0; offset < 5000; offset += 500) {
        auto r = search_parts(state, {.query = "", .min_stock = min_stock, .limit = 500, .offset = offset,
                                      .sort = parse_sort_key(std::string(sort)), .filters = {.manufacturer = ""}});
        ASSERT_TRUE(r.ok()) << r.error();
        text_bytes += json_value_text(*r).size();
        ++asked;
        EXPECT_LE(db->answers().bytes(), limits::kLibraryAnswerCacheBytes);
      }
    }
  }
  ASSERT_GT(text_bytes, limits::kLibraryAnswerCacheBytes) << "the pages must not all fit";
  EXPECT_LT(db->answers().entries(), asked + 3);
  EXPECT_GT(db->answers().bytes(), limits::kLibraryAnswerCacheBytes * 3 / 4) << "eviction frees only what it must";
  // The warm-up's lists were not evicted: asking them adds nothing.
  const std::size_t entries = db->answers().entries();
  ASSERT_TRUE(get_categories(state, {}, {}, {}).ok());
  ASSERT_TRUE(get_packages(state, {}, {}, {}).ok());
  ASSERT_TRUE(get_manufacturers(state, {}, {}, {}).ok());
  EXPECT_EQ(db->answers().entries(), entries);
  EXPECT_GE(db->answers().bytes(), kept);
}

// Replacing the library under one key with another file (an update) and
// removing it.
class CachedAnswersReplaced : public testing::Test {
 protected:
  // What each file answers first, from copies of them that no cache of the
  // tests ever saw; read once for the suite.
  static void SetUpTestSuite() {
    AppState fresh;
    fresh.libraries["lib"] = open_generated("0003", 5000, 2);
    new_answers_ = first_answers(fresh, page_requests());
    fresh.libraries["lib"] = open_generated("0003", 5000, 1);
    old_answers_ = first_answers(fresh, page_requests());
  }

  void SetUp() override {
    old_ = open_generated("0003", 5000, 1);
    new_ = open_generated("0003", 5000, 2);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < requests_.size(); ++i) differ += old_answers_[i] != new_answers_[i];
    ASSERT_GT(differ, requests_.size() / 2) << "the two files must answer differently";
  }

  void expect_new_answers(AppState& state, const char* when) {
    const auto got = answers(state, requests_);
    for (std::size_t i = 0; i < requests_.size(); ++i) EXPECT_EQ(got[i], new_answers_[i]) << when << ": " << requests_[i].name;
  }

  const std::vector<PageRequest> requests_ = page_requests();
  std::shared_ptr<PartsDb> old_, new_;
  static std::vector<std::string> old_answers_, new_answers_;
};

std::vector<std::string> CachedAnswersReplaced::old_answers_;
std::vector<std::string> CachedAnswersReplaced::new_answers_;

TEST_F(CachedAnswersReplaced, AnswersOfTheOldFileAreGoneWithIt) {
  AppState state;
  warm_up_library(*old_);
  state.install_library("lib", old_);
  EXPECT_EQ(answers(state, requests_), old_answers_);
  EXPECT_EQ(answers(state, requests_), old_answers_);  // from the cache
  ASSERT_GT(old_->answers().entries(), 10u);

  warm_up_library(*new_);
  EXPECT_EQ(state.install_library("lib", new_), old_);
  EXPECT_EQ(old_->answers().entries(), 0u) << "dropped at the swap";
  expect_new_answers(state, "after the update");
  expect_new_answers(state, "asked again");

  // A holder of the old library that asks it after the swap (as a query
  // that started before it would) reads the old file and keeps nothing.
  auto kept = cached_manufacturers(*old_, {});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(old_->answers().entries(), 0u);
  expect_new_answers(state, "after the old library was asked");

  EXPECT_EQ(state.remove_library("lib"), new_);
  EXPECT_EQ(new_->answers().entries(), 0u);
  for (const auto& r : requests_) EXPECT_EQ(reply_of(r, state), "[]") << "removed: " << r.name;
  for (const auto& r : page_requests(std::string("lib"))) EXPECT_EQ(reply_of(r, state), "[]") << "removed: " << r.name;
}

TEST_F(CachedAnswersReplaced, QueryRunningAcrossTheSwapLeavesNothingForTheNewLibrary) {
  AppState state;
  state.install_library("lib", old_);
  const auto& request = requests_.front();
  std::atomic<bool> swapped = false;
  std::thread swapper;
  {
    // A query of the old library holds the map, as every command does; the
    // swap waits for it, and the query keeps its answer meanwhile.
    std::shared_lock query(state.libraries_lock);
    PartsDb* running = state.libraries.at("lib").get();
    swapper = std::thread([&] {
      state.install_library("lib", new_).reset();
      swapped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(swapped);
    // The table's first request, run on the old library.
    SearchPartsArgs args;
    args.query = "0402";
    ASSERT_TRUE(cached_search_page(*running, read_search_request(args)).ok());
    EXPECT_GT(running->answers().entries(), 0u);
  }
  swapper.join();
  ASSERT_TRUE(swapped);
  EXPECT_EQ(new_->answers().entries(), 0u);
  EXPECT_EQ(reply_of(request, state), new_answers_.front());
  expect_new_answers(state, "after the swap");
}

TEST_F(CachedAnswersReplaced, QueriesDuringRepeatedSwapsSeeOneFileOrTheOther) {
  AppState state;
  state.install_library("lib", open_generated("0003", 5000, 1));
  std::atomic<bool> stop = false;
  std::atomic<int> mixed = 0, answered = 0;
  std::vector<std::thread> askers;
  for (int t = 0; t < 4; ++t) {
    askers.emplace_back([&, t] {
      for (std::size_t i = static_cast<std::size_t>(t); !stop; i = (i + 1) % requests_.size()) {
        const std::string got = reply_of(requests_[i], state);
        if (got != old_answers_[i] && got != new_answers_[i]) ++mixed;
        ++answered;
      }
    });
  }
  for (int swap = 0; swap < 6; ++swap) {
    const bool to_new = swap % 2 == 0;
    auto next = open_generated("0003", 5000, to_new ? 2 : 1);
    state.install_library("lib", next).reset();
    // Right after the swap every answer is the installed file's.
    for (std::size_t i = 0; i < requests_.size(); i += 7) {
      EXPECT_EQ(reply_of(requests_[i], state), to_new ? new_answers_[i] : old_answers_[i])
          << "swap " << swap << ": " << requests_[i].name;
    }
  }
  stop = true;
  for (auto& t : askers) t.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace qm
