#pragma once

// Brute-force answers computed from a generator manifest, for comparing
// with what the queries answer: full-text matching as the library's FTS5
// table does it (unicode61 tokens, prefix terms), the text match, filters
// and stock.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/db/spec_filter.h"

namespace qm::testing_support {

// Lower-case tokens of `text` as the unicode61 tokenizer cuts them, for the
// characters the generator and the test fixtures write: ASCII letters and
// digits and the letters Ω and µ belong to tokens, everything else separates
// them.
inline std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c)) {
      cur += static_cast<char>(std::tolower(c));
      ++i;
    } else if (text.compare(i, 2, "\xCE\xA9") == 0) {  // Ω, folded to ω
      cur += "\xCF\x89";
      i += 2;
    } else if (text.compare(i, 2, "\xC2\xB5") == 0) {  // µ, the same in either case
      cur += "\xC2\xB5";
      i += 2;
    } else {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline const Json& category_of(const Json& manifest, const Json& part) {
  return manifest["categories"][part["category_id"].get<std::size_t>() - 1];
}

inline std::string text_or_empty(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Whether one field's tokens hold `phrase`'s tokens one after the other, the
// last one as a prefix when `prefix`.
inline bool holds_phrase(const std::vector<std::string>& field, const std::vector<std::string>& phrase, bool prefix) {
  if (phrase.empty() || field.size() < phrase.size()) return false;
  for (std::size_t i = 0; i + phrase.size() <= field.size(); ++i) {
    bool all = true;
    for (std::size_t j = 0; all && j < phrase.size(); ++j) {
      const bool last = j + 1 == phrase.size();
      all = last && prefix ? field[i + j].rfind(phrase[j], 0) == 0 : field[i + j] == phrase[j];
    }
    if (all) return true;
  }
  return false;
}

// Every query word matches the part: a bare word (a prefix term) is the
// prefix of some token of the part; a quoted phrase ("4.7k", or "4.7k"*
// with a prefix star) is a run of tokens within one field. A phrase of no
// tokens ("-") is passed over, as FTS5 passes it over beside other terms.
inline bool fts_matches(const Json& manifest, const Json& part, const std::vector<std::string>& words) {
  const Json& cat = category_of(manifest, part);
  std::vector<std::vector<std::string>> fields;
  std::vector<std::string> all;
  for (const std::string& field :
       {std::to_string(part["lcsc"].get<std::int64_t>()), text_or_empty(part["mfr"]), text_or_empty(part["description"]),
        text_or_empty(part["manufacturer"]), text_or_empty(part["package"]), text_or_empty(cat["category"]),
        text_or_empty(cat["subcategory"])}) {
    fields.push_back(tokens(field));
    all.insert(all.end(), fields.back().begin(), fields.back().end());
  }
  for (const auto& w : words) {
    if (w.size() >= 2 && w.front() == '"') {
      const bool prefix = w.back() == '*';
      const std::vector<std::string> phrase = tokens(w.substr(1, w.size() - (prefix ? 3 : 2)));
      if (phrase.empty()) continue;
      if (std::none_of(fields.begin(), fields.end(), [&](const auto& f) { return holds_phrase(f, phrase, prefix); })) {
        return false;
      }
      continue;
    }
    std::string lw;
    for (char ch : w) lw += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (std::none_of(all.begin(), all.end(), [&](const std::string& t) { return t.rfind(lw, 0) == 0; })) return false;
  }
  return true;
}

inline bool contains_nocase(const std::string& hay, const std::string& needle) {
  auto low = [](std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  return low(hay).find(low(needle)) != std::string::npos;
}

// The part's LIKE '%t%' match on mfr or description.
inline bool like_matches(const Json& part, const std::string& t) {
  return contains_nocase(text_or_empty(part["mfr"]), t) || contains_nocase(text_or_empty(part["description"]), t);
}

inline bool stock_at_least(const Json& part, std::int64_t min) {
  return part["stock"].is_number_integer() && part["stock"].get<std::int64_t>() >= min;
}

inline bool spec_matches(const Json& part, const SpecFilter& f, bool has_range) {
  for (const auto& s : part["specs"]) {
    if (s[0].get<std::string>() != f.key) continue;
    if (!f.values.empty()) {
      if (s[1].is_string() && std::find(f.values.begin(), f.values.end(), s[1].get<std::string>()) != f.values.end())
        return true;
      continue;
    }
    const Json& lo = has_range ? s[3] : s[2];
    const Json& hi = has_range ? s[4] : s[2];
    if (lo.is_null()) continue;
    if (f.min && !(hi.get<double>() >= *f.min)) continue;
    if (f.max && !(lo.get<double>() <= *f.max)) continue;
    return true;
  }
  return false;
}

struct OracleFilters {
  std::optional<std::string> manufacturer, category, subcategory, package;
  std::vector<SpecFilter> specs;
};

inline bool filters_match(const Json& manifest, const Json& part, const OracleFilters& f) {
  const Json& cat = category_of(manifest, part);
  if (f.manufacturer && !f.manufacturer->empty() && text_or_empty(part["manufacturer"]) != *f.manufacturer) return false;
  if (f.category && !f.category->empty() && text_or_empty(cat["category"]) != *f.category) return false;
  if (f.subcategory && !f.subcategory->empty() && text_or_empty(cat["subcategory"]) != *f.subcategory) return false;
  if (f.package && !f.package->empty() && text_or_empty(part["package"]) != *f.package) return false;
  for (const auto& s : f.specs) {
    if (!spec_matches(part, s, true)) return false;
  }
  return true;
}

}  // namespace qm::testing_support
