#pragma once

// A closed set of words: the texts an enum travels as between the page and
// the back end, listed once in the enum's own order, so that one list both
// reads a text into its value and writes a value out, and the command rows
// can carry the same list to the page (which gets their union as a type).

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace qm {

// The words of one enum, word i naming the enum's value i.
using WordList = std::span<const std::string_view>;

// The value whose word is exactly `text` (case and all), or nothing.
template <class Enum>
constexpr std::optional<Enum> word_value(WordList words, std::string_view text) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

// The word of `value`; `words` lists every value of its enum.
template <class Enum>
constexpr std::string_view word_text(WordList words, Enum value) {
  return words[static_cast<std::size_t>(value)];
}

}  // namespace qm
