#pragma once

// Search data derived from one open library and kept in memory beside it
// (`DerivedData`): what the searches and counts read of every part (its
// stock, price, category row, manufacturer name and package, its spec rows
// by key, the parts in the order of each sort, the parts holding a word
// that starts with each letter or digit, those holding each frequent word
// and those of a few short prefixes of many words, and each part's tokens),
// with every text interned once and numbered in SQLite's BINARY order, so
// that a count walks small arrays instead of joining four tables per match.
// Built once per open library by build_derived_data (derived_build.h;
// warm_up_library runs it, in the background at start-up and before an
// installed copy replaces the old one), or read back from the copy kept
// beside the library file (kept_search.h); the library file is only read.
// It lives and dies with its PartsDb, so it always matches the library it
// was read from.
//
// A library whose columns hold other storage classes than the generator and
// the catalog write (a number where a name belongs, text that is not UTF-8)
// gets no derived data, nor does one whose texts compare other than byte
// by byte (a column declared with another collation): the statements
// answer it, as they answer every library until its data is built.
//
// Typical sizes at a million parts: 600,000 of them in stock, some 30
// category rows, 300 manufacturer names, 100 packages, a few million spec
// rows over some 60 keys, a million words in the full-text index (most of
// them part numbers; 6.6 MB of text).

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/common/result.h"
#include "app/db/part_set.h"

namespace qm {

class PartsDb;

// A value struct that hands its members to a visitor (for_each_field), as
// the members of DerivedData do; the kept file and the memory count walk
// it member by member.
template <class T>
concept ListsFields = requires(const T& t) { t.for_each_field([](const char*, const auto&) {}); };

// A value type held as a vector of words (PartSet): the kept file and the
// memory count take it as that vector, so it is encoded as one.
template <class T>
concept StoredAsWords = requires(const T& t) {
  typename T::Words;
  { t.words() } -> std::same_as<const typename T::Words&>;
  T(typename T::Words{});
};

// The stock of a part whose stock is NULL, which no stock test passes.
inline constexpr std::int64_t kNoStock = std::numeric_limits<std::int64_t>::min();

// An id that names nothing: a NULL text, a manufacturer row that is missing.
inline constexpr std::uint32_t kNoId = std::numeric_limits<std::uint32_t>::max();

// The characters whose prefix sets are kept, in the order of
// DerivedData::word_starts.
inline constexpr std::string_view kWordStartCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";

// Texts numbered in ascending BINARY order (byte order, shorter first on a
// common prefix), so comparing two ids compares their texts.
struct TextTable {
  std::vector<std::string> texts;

  // The id of `text`; kNoId when the table does not hold it.
  std::uint32_t find(std::string_view text) const;

  template <class V>
  void for_each_field(V&& v) { v("texts", texts); }
  template <class V>
  void for_each_field(V&& v) const { v("texts", texts); }
};

// One category row: its names (a subcategory may be NULL) and its place
// among the distinct (category, subcategory) pairs in the order the
// category count answers them.
struct DerivedCategory {
  std::string category;
  std::optional<std::string> subcategory;
  std::uint32_t group = 0;
  std::int64_t id = 0;  // its row's id, the parts' category_id

  template <class V>
  void for_each_field(V&& v) { fields(*this, v); }
  template <class V>
  void for_each_field(V&& v) const { fields(*this, v); }

 private:
  template <class Self, class V>
  static void fields(Self& c, V& v) {
    v("category", c.category);
    v("subcategory", c.subcategory);
    v("group", c.group);
    v("id", c.id);
  }
};

// The spec rows of one key, in part order. A value is a
// TextTable id (kNoId for NULL); a NULL number is NaN, which no comparison
// passes, as SQL's NULL does not.
struct DerivedSpecRows {
  std::vector<std::uint32_t> part;
  std::vector<std::uint32_t> value;
  std::vector<double> number;    // value_num, when the library has no range columns
  std::vector<double> low, high; // value_min and value_max, when it has them

  template <class V>
  void for_each_field(V&& v) { fields(*this, v); }
  template <class V>
  void for_each_field(V&& v) const { fields(*this, v); }

 private:
  template <class Self, class V>
  static void fields(Self& r, V& v) {
    v("part", r.part);
    v("value", r.value);
    v("number", r.number);
    v("low", r.low);
    v("high", r.high);
  }
};

struct DerivedData {
  // Per part that has its category row (the statements' join to categories
  // drops any other), in lcsc order.
  std::vector<std::int64_t> lcsc;
  std::vector<std::int64_t> stock;  // kNoStock for NULL
  std::vector<std::uint32_t> category;      // index into categories
  std::vector<std::uint32_t> manufacturer;  // id in manufacturer_names, kNoId without one
  std::vector<std::uint32_t> package;       // id in packages, kNoId for NULL
  // unit_price, NaN for NULL (SQLite stores no NaN).
  std::vector<double> price;
  PartSet in_stock;                         // stock >= 1
  // The parts in the order of each sort, equal values by lcsc: those with
  // a stock by stock from high to low (NULL left out); every part by price
  // from low to high, those without a price last; every part by mfr, NULL
  // first, then byte order. mfr_rank is each part's place in by_mfr.
  std::vector<std::uint32_t> by_stock;
  std::vector<std::uint32_t> by_price;
  std::vector<std::uint32_t> by_mfr;
  std::vector<std::uint32_t> mfr_rank;

  std::vector<DerivedCategory> categories;
  // The distinct (category, subcategory) pairs ordered by category, then
  // subcategory with NULL first; DerivedCategory::group indexes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> category_groups;
  TextTable manufacturer_names;
  TextTable packages;
  TextTable values;
  std::unordered_map<std::string, DerivedSpecRows> specs;  // by key as stored
  bool has_range = false;
  // For each character of kWordStartCharacters, the parts whose full-text
  // row holds a word that starts with it, as "x*" matches them (read by
  // word_start_sets.h); a set that would hold no part is left empty.
  std::vector<PartSet> word_starts;
  // The full-text tokenizer folds ASCII capitals (tokenizer_folds_ascii).
  bool words_fold_case = false;
  // It is unicode61, which takes Latin-1's signs for separators
  // (tokenizer_splits_at_signs).
  bool words_split_at_signs = false;
  // Every word of the full-text index, in ascending byte order, end to end
  // in one text: word i is index_words[index_word_at[i], index_word_at[i+1]).
  // Empty when not read (a tokenizer not known to fold capitals).
  std::string index_words;
  std::vector<std::uint32_t> index_word_at;
  // The index's frequent words (those in many parts' rows, whose passes
  // read long lists), as indexes into the words above in ascending order,
  // and beside each the parts whose row holds it, as "\"word\"" matches them.
  std::vector<std::uint32_t> frequent_words;
  std::vector<PartSet> frequent_sets;
  // The prefixes (ascending) of many rare words whose sets are kept
  // (word_start_sets.h), and beside each its set, as "pr*" matches it.
  std::vector<std::string> prefixes;
  std::vector<PartSet> prefix_sets;
  // Each part's full-text tokens, to match quoted strings of several words
  // (token_sequences.h): the parts' token ids end to end, where each part's
  // start, and each index word's token id. Empty when not read.
  std::string token_bytes;
  std::vector<std::uint32_t> token_at;
  std::vector<std::uint32_t> word_token;

  std::size_t part_count() const { return lcsc.size(); }
  // Memory held, roughly: the arrays' and texts' bytes.
  std::size_t memory_bytes() const;

  // Hands `v` every member above by name, in this order: the kept file
  // (derived_file.h) writes and reads exactly these and memory_bytes()
  // counts them, so a new member is one line here. A member is a number,
  // a text, an optional, a pair, a vector or a map of those, or a struct
  // with a for_each_field of its own (as DerivedSpecRows).
  template <class V>
  void for_each_array(V&& v) { members(*this, v); }
  template <class V>
  void for_each_array(V&& v) const { members(*this, v); }

 private:
  template <class Self, class V>
  static void members(Self& d, V& v) {
    v("lcsc", d.lcsc);
    v("stock", d.stock);
    v("category", d.category);
    v("manufacturer", d.manufacturer);
    v("package", d.package);
    v("price", d.price);
    v("in_stock", d.in_stock);
    v("by_stock", d.by_stock);
    v("by_price", d.by_price);
    v("by_mfr", d.by_mfr);
    v("mfr_rank", d.mfr_rank);
    v("categories", d.categories);
    v("category_groups", d.category_groups);
    v("manufacturer_names", d.manufacturer_names);
    v("packages", d.packages);
    v("values", d.values);
    v("specs", d.specs);
    v("has_range", d.has_range);
    v("word_starts", d.word_starts);
    v("words_fold_case", d.words_fold_case);
    v("words_split_at_signs", d.words_split_at_signs);
    v("index_words", d.index_words);
    v("index_word_at", d.index_word_at);
    v("frequent_words", d.frequent_words);
    v("frequent_sets", d.frequent_sets);
    v("prefixes", d.prefixes);
    v("prefix_sets", d.prefix_sets);
    v("token_bytes", d.token_bytes);
    v("token_at", d.token_at);
    v("word_token", d.word_token);
  }
};

// How far a build is: rows read of the rows to read.
using DerivedProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace qm
