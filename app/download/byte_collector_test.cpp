// The collected bytes come back whole and in order, in one block or joined
// from several, whether the expected size was right, too small or unknown.
#include "app/download/byte_collector.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct CollectCase {
  const char* name;
  std::uint64_t expected_bytes;
  std::uint64_t total_bytes;
};

class Collect : public ::testing::TestWithParam<CollectCase> {};

TEST_P(Collect, GivesBackEveryByteInOrder) {
  const CollectCase& c = GetParam();
  // Pieces of uneven sizes with a pattern that shows a lost or doubled piece.
  std::string want;
  want.reserve(c.total_bytes);
  ByteCollector collector(c.expected_bytes);
  for (std::uint64_t n = 0; want.size() < c.total_bytes; ++n) {
    const std::size_t size = std::min<std::uint64_t>(1 + (n * 7919) % 300'000, c.total_bytes - want.size());
    std::string piece(size, static_cast<char>('a' + n % 26));
    piece.front() = static_cast<char>(n % 251);
    collector.append(piece);
    want += piece;
  }
  EXPECT_EQ(collector.size(), want.size());
  const std::string got = collector.take();
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  EXPECT_EQ(collector.size(), 0u);
  EXPECT_EQ(collector.take(), "");
}

constexpr std::uint64_t kBlock = ByteCollector::kBlockBytes;
INSTANTIATE_TEST_SUITE_P(Sizes, Collect,
                         ::testing::Values(CollectCase{"Empty", 100, 0}, CollectCase{"OneSmallBlock", 1000, 700},
                                           CollectCase{"ExactlyExpected", 5000, 5000},
                                           CollectCase{"MoreThanExpected", 1000, 3 * 1024 * 1024},
                                           CollectCase{"SeveralBlocks", 2 * kBlock, kBlock + 5 * 1024 * 1024},
                                           CollectCase{"SeveralBlocksUnexpected", 16, kBlock + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
