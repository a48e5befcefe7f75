// The derived search data's own look-up and size (the build is derived_build.cpp).
#include "app/db/derived_data.h"

#include <algorithm>
#include <type_traits>
#include <string_view>
#include <utility>

namespace qm {

// Finds a text's id by binary search, which needs the table sorted in byte order, and sums the
// memory the derived data holds. The sum visits each listed member and recurses by type through
// structs, pairs, optionals, maps and vectors.
std::uint32_t TextTable::find(std::string_view text) const {
  auto it = std::lower_bound(texts.begin(), texts.end(), text, [](const std::string& a, std::string_view b) { return a < b; });
  // The search stops at the first text not below the one sought: in {"0402", "0805"}, "0603" lands
  // on index 1, so equality must be checked.
  if (it == texts.end() || *it != text) return kNoId;
  return static_cast<std::uint32_t>(it - texts.begin());
}

namespace {

// The heap bytes a member holds beyond its own size, roughly (a map's nodes
// and buckets estimated).
template <class T>
std::size_t heap_bytes(const T& v);

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
std::size_t heap_bytes(const T& v) {
  if constexpr (std::is_arithmetic_v<T>) {
    return 0;
  } else if constexpr (std::is_same_v<T, std::string>) {
    // A text short enough for the string's inline buffer adds nothing; a longer one adds its
    // capacity and terminator.
    return v.capacity() > std::string().capacity() ? v.capacity() + 1 : 0;
  } else if constexpr (StoredAsWords<T>) {
    return heap_bytes(v.words());
  } else if constexpr (ListsFields<T>) {
    std::size_t n = 0;
    v.for_each_field([&](const char*, const auto& m) { n += heap_bytes(m); });
    return n;
  } else if constexpr (IsPair<T>::value) {
    return heap_bytes(v.first) + heap_bytes(v.second);
  } else if constexpr (requires { v.has_value(); *v; }) {
    return v ? heap_bytes(*v) : 0;
  } else if constexpr (requires { v.bucket_count(); }) {
    // Maps must be caught before the last branch, as they have no capacity().
    std::size_t n = v.bucket_count() * sizeof(void*);
    for (const auto& [key, value] : v) n += sizeof(key) + sizeof(value) + 2 * sizeof(void*) + heap_bytes(key) + heap_bytes(value);
    return n;
  } else {
    std::size_t n = v.capacity() * sizeof(typename T::value_type);
    // Numbers own no heap, so long numeric columns skip the walk.
    if constexpr (!std::is_arithmetic_v<typename T::value_type>) {
      for (const auto& e : v) n += heap_bytes(e);
    }
    return n;
  }
}

}  // namespace

std::size_t DerivedData::memory_bytes() const {
  std::size_t n = 0;
  for_each_array([&](const char*, const auto& member) { n += heap_bytes(member); });
  return n;
}

}  // namespace qm
