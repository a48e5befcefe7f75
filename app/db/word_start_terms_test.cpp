// Which full-text queries the kept word-start sets and the sets of single
// terms answer a part of, and which tokenizer declarations let a capital's
// term take its small letter's set. That the answers are FTS5's own is checked against the library in
// app/commands/derived_search_test.cpp.
#include "app/db/word_start_terms.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/db/fts_tokenizer.h"
#include "app/db/index_words.h"

namespace qm {
namespace {

// Derived data whose kept sets all hold a part, but for "q", which holds
// none (as for a character the tokenizer takes as a separator).
DerivedData with_sets(bool fold_case) {
  DerivedData d;
  d.word_starts.assign(kWordStartCharacters.size(), PartSet::all(1));
  d.word_starts[kWordStartCharacters.find('q')].clear();
  d.words_fold_case = fold_case;
  return d;
}

struct SplitCase {
  const char* fts;
  bool fold_case;
  std::optional<std::pair<std::string, std::string>> split;  // the kept characters and the other terms
};

TEST(WordStartTerms, SplitOnlyAPlainSequenceOfSelfContainedTerms) {
  using Split = std::pair<std::string, std::string>;
  const SplitCase cases[] = {
      {"r*", true, Split{"r", ""}},
      {"resistor* 0402* 1*", true, Split{"1", "resistor* 0402*"}},
      {"r* 1*", true, Split{"r1", ""}},
      {"C*", true, Split{"c", ""}},
      {"C*", false, std::nullopt},
      {"capacitor* C*", false, std::nullopt},
      {"z* C*", false, Split{"z", "C*"}},
      // Quoted strings with and without their star, and words the
      // tokenizer may drop, go to FTS5 with the other terms.
      {"\"4.7k\"* r*", true, Split{"r", "\"4.7k\"*"}},
      {"0402* \"1%\" 1*", true, Split{"1", "0402* \"1%\""}},
      {"\"r\"* 1*", true, Split{"1", "\"r\"*"}},
      {"µ* _* r*", true, Split{"r", "µ* _*"}},
      {"r*  0402*", true, Split{"r", "0402*"}},
      // Nothing kept answers them.
      {"resistor*", true, std::nullopt},
      {"r", true, std::nullopt},
      {"q*", true, std::nullopt},
      {"q* resistor*", true, std::nullopt},
      {"", true, std::nullopt},
      // The user's own syntax: the terms do not stand alone.
      {"\"0402 r*", true, std::nullopt},
      {"\"a b\" r*", true, std::nullopt},
      {"\"a\"\"b\" r*", true, std::nullopt},
      {"r* NOT x*", true, std::nullopt},
      {"r* OR x*", true, std::nullopt},
      {"r* AND*", true, std::nullopt},
      {"r* mfr:x*", true, std::nullopt},
      {"r* ab*c", true, std::nullopt},
      {"r** x*", true, std::nullopt},
      {"r* (x*)", true, std::nullopt},
      {"r* ^x*", true, std::nullopt},
      {"r* x*\ty*", true, std::nullopt},
      {"r* NEAR(x* y*)", true, std::nullopt},
  };
  for (const auto& c : cases) {
    const DerivedData d = with_sets(c.fold_case);
    const auto got = split_word_start_terms(c.fts, d);
    ASSERT_EQ(got.has_value(), c.split.has_value()) << c.fts;
    if (!got) continue;
    std::string kept;
    for (auto k : got->kept) kept += kWordStartCharacters[k];
    EXPECT_EQ(kept, c.split->first) << c.fts;
    EXPECT_EQ(got->rest, c.split->second) << c.fts;
  }
  EXPECT_FALSE(split_word_start_terms("r*", DerivedData{}).has_value()) << "no sets read";
}

// In a query of several terms, a term that has a set of its own (an
// earlier keystroke's whole query) is answered by it; whether the other
// terms surely make words decides if their empty answer decides.
TEST(WordStartTerms, TermsWithSetsOfTheirOwnAndOtherTermsThatMakeWords) {
  const auto one_part = std::make_shared<const PartSet>(PartSet::all(1));
  const AnsweredTerm answered = [&](std::string_view term) {
    return term == "resistor*" || term == "\"1%\"" ? one_part : nullptr;
  };
  struct Case {
    const char* fts;
    bool fold_case;
    std::size_t kept, answered;
    std::optional<std::pair<std::string, bool>> rest;  // the other terms, and whether they make words
  };
  const Case cases[] = {
      {"resistor* 0402* 1*", true, 1, 1, std::pair<std::string, bool>{"0402*", true}},
      {"resistor* 0402* \"1%\"", true, 0, 2, std::pair<std::string, bool>{"0402*", true}},
      {"resistor* \"%\"", true, 0, 1, std::pair<std::string, bool>{"\"%\"", false}},
      {"resistor* µ*", true, 0, 1, std::pair<std::string, bool>{"µ*", false}},
      {"resistor* \"4.7k\"*", true, 0, 1, std::pair<std::string, bool>{"\"4.7k\"*", true}},
      {"resistor* 0402*", false, 0, 1, std::pair<std::string, bool>{"0402*", false}},
      {"resistor* r*", true, 1, 1, std::pair<std::string, bool>{"", true}},
      // A query of one term was looked for as it is.
      {"resistor*", true, 0, 0, std::nullopt},
      {"capacitor* 0402*", true, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const DerivedData d = with_sets(c.fold_case);
    const auto got = split_word_start_terms(c.fts, d, answered);
    ASSERT_EQ(got.has_value(), c.rest.has_value()) << c.fts;
    if (!got) continue;
    EXPECT_EQ(got->kept.size(), c.kept) << c.fts;
    EXPECT_EQ(got->answered.size(), c.answered) << c.fts;
    EXPECT_EQ(got->rest, c.rest->first) << c.fts;
    EXPECT_EQ(got->rest_worded, c.rest->second) << c.fts;
  }
}

// A prefix term of a few index words is answered by those words.
TEST(WordStartTerms, PrefixTermsOfAFewIndexWords) {
  DerivedData d = with_sets(true);
  for (const char* word : {"0402", "0402wgf", "10k", "resistance", "resistor", "resistors"}) {
    if (d.index_word_at.empty()) d.index_word_at.push_back(0);
    d.index_words += word;
    d.index_word_at.push_back(static_cast<std::uint32_t>(d.index_words.size()));
  }
  using Words = std::vector<std::string>;
  // With no frequent words, a prefix's words are all rare.
  const auto index_words_starting = [&d](std::string_view prefix, std::size_t most) -> std::optional<Words> {
    const auto words = prefix_words(d, prefix, most);
    if (!words) return std::nullopt;
    EXPECT_TRUE(words->frequent.empty()) << prefix;
    return words->rare;
  };
  EXPECT_EQ(index_words_starting("resi", 8), (Words{"\"resistance\"", "\"resistor\"", "\"resistors\""}));
  EXPECT_EQ(index_words_starting("resistors", 8), (Words{"\"resistors\""}));
  EXPECT_EQ(index_words_starting("0402", 8), (Words{"\"0402\"", "\"0402wgf\""}));
  EXPECT_EQ(index_words_starting("zz", 8), Words{});
  EXPECT_EQ(index_words_starting("resi", 2), std::nullopt) << "more words than asked for";

  const std::pair<const char*, std::vector<std::size_t>> cases[] = {
      {"resi*", {3}},
      {"Resisto* 1*", {2}},
      {"zz* 0402*", {0, 2}},
      // Terms without their star, or quoted, match one word or a phrase.
      {"resistor r*", {}},
      {"\"resi\"* r*", {}},
  };
  for (const auto& [fts, words] : cases) {
    const auto got = split_word_start_terms(fts, d);
    ASSERT_TRUE(got.has_value()) << fts;
    std::vector<std::size_t> counts;
    for (const auto& w : got->words) counts.push_back(w.rare.size());
    EXPECT_EQ(counts, words) << fts;
  }
  d.words_fold_case = false;
  EXPECT_FALSE(split_word_start_terms("resi*", d).has_value()) << "a tokenizer not known to fold capitals";
}

// A prefix with frequent words takes their kept sets and passes over up to
// kMostRareWords others; a frequent whole word is its kept set.
TEST(WordStartTerms, PrefixesAndWholeWordsWithFrequentWords) {
  DerivedData d = with_sets(true);
  std::vector<std::string> words = {"0402", "100", "resistance", "resistor", "resistors", "resonator"};
  for (std::size_t i = 0; i < kMostRareWords + 1; ++i) words.push_back("10" + std::to_string(1000 + i));
  std::sort(words.begin(), words.end());
  d.index_word_at.push_back(0);
  for (const auto& word : words) {
    d.index_words += word;
    d.index_word_at.push_back(static_cast<std::uint32_t>(d.index_words.size()));
  }
  // "101000" (the first of the numbers), "resistor" and "resistors" are frequent.
  for (const std::string frequent : {"101000", "resistor", "resistors"}) {
    d.frequent_words.push_back(static_cast<std::uint32_t>(std::find(words.begin(), words.end(), frequent) - words.begin()));
    d.frequent_sets.push_back(PartSet::all(1));
  }
  struct Case {
    const char* fts;
    std::optional<std::pair<std::size_t, std::size_t>> words;  // frequent and rare words of the one term
  };
  using Counts = std::pair<std::size_t, std::size_t>;
  const Case cases[] = {
      {"res*", Counts{2, 2}},
      {"RESISTOR*", Counts{2, 0}},
      {"resistor", Counts{1, 0}},
      {"Resistors", Counts{1, 0}},
      {"\"resistor\"", Counts{1, 0}},
      {"\"(resistor%)\"", Counts{1, 0}},
      {"1010*", Counts{1, 99}},
      {"101*", Counts{1, kMostRareWords}},
      // More rare words than that, or no frequent one among more than a
      // few: the whole pass.
      {"10*", std::nullopt},
      {"1011*", std::nullopt},
      // Rare whole words, and quoted strings that are not one word.
      {"resistance", std::nullopt},
      {"\"resistor\"*", std::nullopt},
      {"\"4.7k\"", std::nullopt},
      {"\"resistor.x\"", std::nullopt},
      {"\"±resistor\"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = split_word_start_terms(c.fts, d);
    ASSERT_EQ(got.has_value(), c.words.has_value()) << c.fts;
    if (!got) continue;
    EXPECT_TRUE(got->prefixes.empty()) << c.fts;
    ASSERT_EQ(got->words.size(), 1u) << c.fts;
    EXPECT_EQ(got->words[0].frequent.size(), c.words->first) << c.fts;
    EXPECT_EQ(got->words[0].rare.size(), c.words->second) << c.fts;
    EXPECT_EQ(got->rest, "") << c.fts;
  }
  // A prefix whose own set is kept takes it, before its words.
  d.prefixes = {"10", "101"};
  d.prefix_sets = {PartSet::all(1), PartSet::all(1)};
  using Kept = std::vector<std::size_t>;
  const std::pair<const char*, std::optional<Kept>> kept[] = {
      {"10*", Kept{0}}, {"101* 10*", Kept{1, 0}}, {"1010*", Kept{}}, {"10", std::nullopt}, {"\"10\"*", std::nullopt}};
  for (const auto& [fts, prefixes] : kept) {
    const auto got = split_word_start_terms(fts, d);
    ASSERT_EQ(got.has_value(), prefixes.has_value()) << fts;
    if (got) {
      EXPECT_EQ(got->prefixes, *prefixes) << fts;
    }
  }
}

TEST(WordStartTerms, CapitalsFoldOnlyForTokenizersKnownToFoldThem) {
  const std::pair<const char*, bool> cases[] = {
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description, prefix='2 3')", true},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize='unicode61')", true},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, TOKENIZE = \"Unicode61 remove_diacritics 2\")", true},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize='ascii')", true},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize='porter unicode61')", false},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize='trigram case_sensitive 1')", false},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize=\"unicode61 categories 'Ll N*'\")", false},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize=\"unicode61 separators 'r'\")", false},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize=\"ascii tokenchars '-'\")", false},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, tokenize=unicode61)", false},
      {"CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, tokenizer_note, tokenize='unicode61')", false},
  };
  for (const auto& [sql, folds] : cases) EXPECT_EQ(tokenizer_folds_ascii(sql), folds) << sql;
}

}  // namespace
}  // namespace qm
