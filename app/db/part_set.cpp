// A set of the parts of one library's derived data, one bit per part.
#include "app/db/part_set.h"

#include <algorithm>

namespace qm {

// Makes, combines and counts sets of parts a word at a time. The part count is rounded up to whole
// words, so 70 parts take two, and the bits past the last part must stay 0 because size() and
// empty() look at whole words.
PartSet PartSet::none(std::size_t parts) { return PartSet(Words((parts + 63) / 64, 0)); }

PartSet PartSet::all(std::size_t parts) {
  Words words((parts + 63) / 64, ~std::uint64_t{0});
  // For 70 parts the last word becomes (1 << 6) - 1 = 63, parts 64 to 69. At a multiple of 64 the
  // mask would be 0 and drop a full word, and for 0 parts there is no last word.
  if (parts % 64 != 0) words.back() = (std::uint64_t{1} << (parts % 64)) - 1;
  return PartSet(std::move(words));
}

void PartSet::clear() { std::fill(words_.begin(), words_.end(), 0); }

void PartSet::intersect_with(const PartSet& other) {
  assert(other.words_.size() == words_.size() && "sets of one library");
  for (std::size_t w = 0; w < words_.size(); ++w) words_[w] &= other.words_[w];
}

void PartSet::unite_with(const PartSet& other) {
  assert(other.words_.size() == words_.size() && "sets of one library");
  for (std::size_t w = 0; w < words_.size(); ++w) words_[w] |= other.words_[w];
}

std::size_t PartSet::size() const {
  std::size_t n = 0;
  for (const std::uint64_t w : words_) n += static_cast<std::size_t>(std::popcount(w));
  return n;
}

bool PartSet::empty() const {
  return std::none_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w != 0; });
}

}  // namespace qm
