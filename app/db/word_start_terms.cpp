// A full-text query's terms split between the kept sets and FTS5
// (word_start_terms.h).
#include "app/db/word_start_terms.h"

#include <algorithm>
#include <cctype>

#include "app/db/token_sequences.h"

namespace qm {

std::optional<std::string> phrase_of_prefixes(const DerivedData& d, std::string_view term) {
  if (!d.words_fold_case || d.index_word_at.size() < 2 || !term.ends_with("\"*")) return std::nullopt;
  auto phrase = phrase_words(term);
  // The phrase must end in its one-character word, its star right after.
  if (!phrase || phrase->words.back().size() != 1 ||
      !std::isalnum(static_cast<unsigned char>(term[term.size() - 3]))) {
    return std::nullopt;
  }
  std::vector<std::string>& words = phrase->words;
  const std::string last = words.back();
  words.pop_back();
  std::string head;
  for (const auto& w : words) head += w + " ";
  std::vector<std::string> phrases;
  const std::size_t n = d.index_word_at.size() - 1;
  std::string_view previous;
  for (std::size_t i = first_index_word(d, last); i < n && index_word(d, i).starts_with(last); ++i) {
    const std::string_view word = index_word(d, i);
    if (word.size() == last.size()) {
      phrases.push_back("\"" + head + last + "\"");
      continue;
    }
    // The word's first two characters (its second may take several bytes).
    std::size_t end = last.size() + 1;
    while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
    const std::string_view two = word.substr(0, end);
    if (two == previous) continue;
    previous = two;
    if (two.find('"') != std::string_view::npos || phrases.size() == kMostPhrasesOfAPrefix) return std::nullopt;
    phrases.push_back("\"" + head + std::string(two) + "\"*");
  }
  if (phrases.empty()) return std::nullopt;
  std::string out = "(";
  for (std::size_t k = 0; k < phrases.size(); ++k) out += (k ? " OR " : "") + phrases[k];
  return out + ")";
}

std::optional<WordStartTerms> split_word_start_terms(std::string_view fts, const DerivedData& d,
                                                     const AnsweredTerm& answered) {
  if (d.word_starts.empty()) return std::nullopt;
  const std::vector<std::string_view> terms = words_of(fts);
  WordStartTerms out;
  for (const std::string_view typed : terms) {
    if (!self_contained(typed)) return std::nullopt;
    // One word between signs the tokenizer drops ("±1"*, ±1*, "1%") is
    // that word, bare.
    std::string bare;
    std::string_view term = typed;
    if (d.words_fold_case) {
      if (auto word = one_quoted_word(typed, d.words_split_at_signs)) {
        bare = *word;
        term = bare;
      }
    }
    if (term.size() == 2 && term[1] == '*') {
      char c = term[0];
      if (d.words_fold_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      const std::size_t k = kWordStartCharacters.find(c);
      if (k != std::string_view::npos && !d.word_starts[k].empty()) {
        out.kept.push_back(k);
        continue;
      }
    }
    if (terms.size() > 1 && answered) {
      if (auto set = answered(typed)) {
        out.answered.push_back(std::move(set));
        continue;
      }
    }
    const auto alnum = [](std::string_view w) {
      return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    };
    if (d.words_fold_case && term.size() >= 2 && term.back() == '*' && alnum(term.substr(0, term.size() - 1))) {
      const std::string prefix = ascii_lower(term.substr(0, term.size() - 1));
      if (const auto kept = kept_prefix(d, prefix)) {
        out.prefixes.push_back(*kept);
        continue;
      }
      // A prefix of a few words, or of frequent words and not too many others.
      auto words = prefix_words(d, prefix, kMostRareWords);
      if (words && (!words->frequent.empty() || words->rare.size() <= kMostWordsOfAPrefix)) {
        out.words.push_back(std::move(*words));
        continue;
      }
    }
    if (d.words_fold_case && !term.ends_with('*')) {
      // A whole word, bare or quoted: one word under the tokenizer. ASCII
      // characters other than letters and digits separate words under
      // it, so a quoted word with such signs at its ends ("1%") is the
      // word alone.
      std::string_view word = term;
      if (word.size() >= 2 && word.front() == '"') {
        word = word.substr(1, word.size() - 2);
        const auto sign = [](char c) {
          return static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c));
        };
        while (!word.empty() && sign(word.front())) word.remove_prefix(1);
        while (!word.empty() && sign(word.back())) word.remove_suffix(1);
      }
      if (alnum(word)) {
        const std::string lower = ascii_lower(word);
        if (const auto k = frequent_word(d, lower)) {
          out.words.push_back(PrefixWords{{*k}, {}});
          continue;
        }
      }
    }
    // A quoted string of several words, looked for in the parts' tokens.
    if (d.words_fold_case && has_token_sequences(d)) {
      if (auto phrase = phrase_words(term, d.words_split_at_signs)) {
        out.token_phrases.push_back(std::move(*phrase));
        continue;
      }
    }
    if (auto phrase = phrase_of_prefixes(d, term)) {
      out.phrases.push_back(std::move(*phrase));
      continue;
    }
    if (!out.rest.empty()) out.rest += ' ';
    out.rest += typed;
    // An ASCII letter or digit is a word's character under a tokenizer
    // known to fold capitals, so the term makes at least one word.
    out.rest_worded = out.rest_worded && d.words_fold_case &&
                      std::any_of(term.begin(), term.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                      });
  }
  if (out.kept.empty() && out.answered.empty() && out.words.empty() && out.prefixes.empty() && out.phrases.empty() &&
      out.token_phrases.empty()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace qm
