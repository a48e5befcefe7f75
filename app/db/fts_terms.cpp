// An FTS5 query's text cut into terms and words: the term helpers that
// read text alone (fts_terms.h).
#include "app/db/fts_terms.h"

#include <algorithm>
#include <cctype>

namespace qm {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> words_of(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

namespace {

// The characters FTS5 takes in a bare word: ASCII letters and digits, "_",
// the substitute character, and every byte of a non-ASCII character.
bool bareword_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == 0x1A ||
         c >= 0x80;
}

}  // namespace

bool self_contained(std::string_view term) {
  if (term.ends_with('*')) term.remove_suffix(1);
  if (term.empty()) return false;
  if (term.front() == '"') {
    return term.size() >= 2 && term.back() == '"' && term.substr(1, term.size() - 2).find('"') == std::string_view::npos;
  }
  if (term == "AND" || term == "OR" || term == "NOT") return false;
  return std::all_of(term.begin(), term.end(), [](char c) { return bareword_byte(static_cast<unsigned char>(c)); });
}

std::size_t sign_at(std::string_view s, bool latin1_signs) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return std::isalnum(c) ? 0 : 1;
  if (!latin1_signs || s.size() < 2) return 0;
  const auto n = static_cast<unsigned char>(s[1]);
  if (c == 0xC2 && n >= 0xA1 && n <= 0xBF) {
    constexpr unsigned char kWordCharacters[] = {0xAA, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE};
    return std::find(std::begin(kWordCharacters), std::end(kWordCharacters), n) == std::end(kWordCharacters) ? 2 : 0;
  }
  if (c == 0xC3 && (n == 0x97 || n == 0xB7)) return 2;  // × and ÷
  return 0;
}

namespace {

std::size_t sign_before(std::string_view s, bool latin1_signs) {
  if (s.empty()) return 0;
  if (sign_at(s.substr(s.size() - 1), latin1_signs) == 1) return 1;
  if (s.size() >= 2 && sign_at(s.substr(s.size() - 2), latin1_signs) == 2) return 2;
  return 0;
}

}  // namespace

std::optional<std::string> one_quoted_word(std::string_view term, bool latin1_signs) {
  const bool star = term.ends_with('*');
  if (star) term.remove_suffix(1);
  // A bare word outside ASCII ("±1*") is cut by the tokenizer as a quoted
  // string is.
  const bool quoted = term.size() >= 2 && term.front() == '"' && term.back() == '"';
  if (quoted) term = term.substr(1, term.size() - 2);
  std::string_view word = term;
  while (const std::size_t n = sign_at(word, latin1_signs)) word.remove_prefix(n);
  while (const std::size_t n = sign_before(word, latin1_signs)) word.remove_suffix(n);
  // A string without signs is left as FTS5 takes it.
  if (word.size() == term.size() || word.empty() ||
      !std::all_of(word.begin(), word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  // A star after a sign ("\"1%\"*") asks for more than the word: left to FTS5.
  if (star && term.back() != word.back()) return std::nullopt;
  return std::string(word) + (star ? "*" : "");
}

std::optional<PhraseWords> phrase_words(std::string_view term, bool latin1_signs) {
  PhraseWords out;
  out.last_is_prefix = term.ends_with('*');
  if (out.last_is_prefix) term.remove_suffix(1);
  if (term.size() < 2 || term.front() != '"' || term.back() != '"') return std::nullopt;
  term = term.substr(1, term.size() - 2);
  for (std::size_t i = 0; i < term.size();) {
    const auto c = static_cast<unsigned char>(term[i]);
    if (c >= 0x80) {
      const std::size_t sign = sign_at(term.substr(i), latin1_signs);
      if (sign == 0) return std::nullopt;
      i += sign;
      continue;
    }
    if (c == '"') return std::nullopt;
    if (!std::isalnum(c)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < term.size() && std::isalnum(static_cast<unsigned char>(term[i]))) ++i;
    out.words.push_back(ascii_lower(term.substr(start, i - start)));
  }
  if (out.words.size() < 2) return std::nullopt;
  return out;
}

}  // namespace qm
