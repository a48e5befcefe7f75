// Reading the full-text table's tokenize option from its CREATE statement
// (fts_tokenizer.h).
#include "app/db/fts_tokenizer.h"

#include "app/db/fts_terms.h"

namespace qm {

// Reads the option from a lowered copy, so capitals in the statement make no difference: TOKENIZE
// = 'ascii' gives {"ascii"}.
std::optional<std::vector<std::string>> tokenizer_words(std::string_view sql) {
  const std::string lower = ascii_lower(sql);
  const std::size_t at = lower.find("tokenize");
  if (at == std::string::npos) return std::vector<std::string>{"unicode61"};
  // A second "tokenize" anywhere in the statement, even inside a name, leaves it unclear which one
  // is the option.
  if (lower.find("tokenize", at + 1) != std::string::npos) return std::nullopt;
  std::size_t i = at + std::string_view("tokenize").size();
  while (i < lower.size() && lower[i] == ' ') ++i;
  if (i >= lower.size() || lower[i] != '=') return std::nullopt;
  ++i;
  while (i < lower.size() && lower[i] == ' ') ++i;
  if (i >= lower.size() || (lower[i] != '\'' && lower[i] != '"')) return std::nullopt;
  const char quote = lower[i];
  // Only the kind of quote that opened the value closes it, so single quotes inside a
  // double-quoted value stay part of it.
  const std::size_t end = lower.find(quote, i + 1);
  if (end == std::string::npos) return std::nullopt;
  std::vector<std::string> out;
  for (const auto w : words_of(std::string_view(lower).substr(i + 1, end - i - 1))) out.emplace_back(w);
  return out;
}

bool tokenizer_folds_ascii(std::string_view sql) {
  const auto words = tokenizer_words(sql);
  if (!words) return false;
  // Two words, such as "porter ascii", fail both this test and the three-word one below, and so
  // does an empty list.
  if (words->size() == 1) return (*words)[0] == "unicode61" || (*words)[0] == "ascii";
  // Taking diacritics off letters changes no ASCII character.
  return words->size() == 3 && (*words)[0] == "unicode61" && (*words)[1] == "remove_diacritics";
}

bool tokenizer_splits_at_signs(std::string_view sql) {
  const auto words = tokenizer_words(sql);
  // tokenizer_folds_ascii is true only for one or three words, so the first word exists when it is
  // read here.
  return tokenizer_folds_ascii(sql) && words && (*words)[0] == "unicode61";
}

}  // namespace qm
