#pragma once

// A set of the parts of one library's derived data (derived_data.h), as the
// derived search holds its full-text matches, its kept word-start,
// frequent-word and prefix sets, the parts in stock and a selection's
// members.
//
// Design: one bit per part, in the derived data's part order (part i is bit
// i % 64 of word i / 64), so that intersecting a query's terms, uniting a
// prefix's words and testing one part are a pass over a few thousand words
// at most, and a set costs 125 KB per million parts whatever it holds. A
// set is sized for a library's part count when it is made (none(), all())
// and keeps that size: the sets one operation combines are of the same
// library, so of the same size (asserted). A set made by the default
// constructor is sized for no part; the derived data leaves a set it does
// not keep so (empty() then answers true, as it does for any set holding
// no part).
//
// Costs: insert() and contains() are a shift and a mask; size(), empty(),
// the set operations and for_each() walk every word.

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qm {

class PartSet {
 public:
  // The bits, 64 parts to a word; the kept file (derived_file.h) stores a
  // set as them.
  using Words = std::vector<std::uint64_t>;

  PartSet() = default;
  explicit PartSet(Words words) : words_(std::move(words)) {}

  // Sets of a library of `parts` parts: holding none of them, or all.
  static PartSet none(std::size_t parts);
  static PartSet all(std::size_t parts);

  void insert(std::uint32_t part) { words_[part / 64] |= std::uint64_t{1} << (part % 64); }
  bool contains(std::uint32_t part) const { return (words_[part / 64] >> (part % 64)) & 1; }
  // Takes every part out; the size for the library stays.
  void clear();

  // Keeps only the parts `other` holds too.
  void intersect_with(const PartSet& other);
  // Adds the parts `other` holds.
  void unite_with(const PartSet& other);

  // How many parts it holds; whether it holds none.
  std::size_t size() const;
  bool empty() const;

  // Calls `each(part)` for every part it holds, in part order. When `each`
  // answers a bool, a false stops the walk; the answer is then false (true
  // when every part was visited).
  template <class Each>
  bool for_each(Each each) const;

  const Words& words() const { return words_; }

  // The same parts of a library of the same size.
  friend bool operator==(const PartSet&, const PartSet&) = default;

 private:
  Words words_;
};

template <class Each>
bool PartSet::for_each(Each each) const {
  for (std::size_t w = 0; w < words_.size(); ++w) {
    for (std::uint64_t bits = words_[w]; bits; bits &= bits - 1) {
      const auto part = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      if constexpr (std::is_same_v<std::invoke_result_t<Each&, std::uint32_t>, bool>) {
        if (!each(part)) return false;
      } else {
        each(part);
      }
    }
  }
  return true;
}

}  // namespace qm
