// The byte-bounded answer store: least recently used entries go first,
// kept entries never, nothing is stored past the bound or once closed.
#include "app/db/answer_cache.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

constexpr std::size_t kOverhead = AnswerCache::kEntryOverheadBytes;

// An entry of `key` that costs exactly `total` bytes in the cache.
void put(AnswerCache& cache, const std::string& key, std::size_t total, bool keep = false) {
  cache.insert(key, std::make_shared<const std::string>(key), total - key.size() - kOverhead, keep);
}

bool has(AnswerCache& cache, const std::string& key) { return cache.find<std::string>(key) != nullptr; }

TEST(AnswerCache, EvictsLeastRecentlyUsedByBytes) {
  AnswerCache cache(1000);
  put(cache, "a", 300);
  put(cache, "b", 300);
  put(cache, "c", 300);
  EXPECT_EQ(cache.bytes(), 900u);
  ASSERT_TRUE(has(cache, "a"));  // a is now the most recent, b the least
  put(cache, "d", 300);
  EXPECT_FALSE(has(cache, "b"));
  EXPECT_TRUE(has(cache, "a") && has(cache, "c") && has(cache, "d"));
  EXPECT_EQ(cache.bytes(), 900u);

  // One large entry evicts as many as it needs, least recently used first.
  put(cache, "e", 600);
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_TRUE(has(cache, "d") && has(cache, "e"));
  EXPECT_EQ(cache.bytes(), 900u);

  // Larger than the whole bound: not stored, and nothing evicted for it.
  put(cache, "f", 1001);
  EXPECT_FALSE(has(cache, "f"));
  EXPECT_EQ(cache.entries(), 2u);

  // Replacing a key's answer counts its new size only.
  put(cache, "d", 100);
  EXPECT_EQ(cache.bytes(), 700u);
  EXPECT_EQ(*cache.find<std::string>("d"), "d");
}

TEST(AnswerCache, KeptEntriesAreNeverEvictedAndCountInTheBound) {
  AnswerCache cache(1000);
  put(cache, "recent", 300);
  put(cache, "kept", 500, true);
  put(cache, "other", 400);  // only the recent entry can make room
  EXPECT_FALSE(has(cache, "recent"));
  EXPECT_TRUE(has(cache, "kept") && has(cache, "other"));
  put(cache, "big", 600);  // cannot fit beside the kept entry
  EXPECT_FALSE(has(cache, "big"));
  EXPECT_TRUE(has(cache, "other"));

  // A recent entry asked to be kept becomes kept.
  put(cache, "other", 400, true);
  put(cache, "x", 200);
  EXPECT_FALSE(has(cache, "x"));
  EXPECT_TRUE(has(cache, "kept") && has(cache, "other"));
  EXPECT_EQ(cache.bytes(), 900u);

  // Storing a kept key's answer again without keep leaves it kept.
  put(cache, "kept", 500);
  put(cache, "y", 500);  // cannot fit beside the kept entries, and evicts none of them
  EXPECT_TRUE(has(cache, "kept"));
  EXPECT_EQ(cache.bytes(), 900u);
}

TEST(AnswerCache, FindsOnlyTheTypeStoredAndStoresNothingOnceClosed) {
  AnswerCache cache(10000);
  cache.insert("k", std::make_shared<const int>(7), sizeof(int));
  EXPECT_EQ(cache.find<std::string>("k"), nullptr);
  ASSERT_NE(cache.find<int>("k"), nullptr);
  EXPECT_EQ(*cache.find<int>("k"), 7);
  EXPECT_EQ(cache.find<int>("other"), nullptr);

  cache.clear();
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  put(cache, "after clear", 500, true);
  EXPECT_TRUE(has(cache, "after clear"));

  cache.close();
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  put(cache, "after close", 500);
  put(cache, "kept after close", 500, true);
  EXPECT_EQ(cache.entries(), 0u);
}

}  // namespace
}  // namespace qm
