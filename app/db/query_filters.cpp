// Filter clauses and the FTS5 query text.
#include "app/db/query_filters.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/common/limits.h"
#include "app/common/part_number.h"
#include "app/common/text.h"

namespace qm {

bool FilterSet::any() const { return manufacturer || category || subcategory || package || !spec_filters.empty(); }

void push_filters(SqlStatement& stmt, const FilterSet& filters, bool has_range) {
  const std::pair<const OptionalText*, const char*> simple[] = {
      {&filters.manufacturer, " AND m.name = ?"},
      {&filters.category, " AND c.category = ?"},
      {&filters.subcategory, " AND c.subcategory = ?"},
      {&filters.package, " AND p.package = ?"},
  };
  for (const auto& [value, clause] : simple) {
    if (!*value || (*value)->empty()) continue;
    stmt.sql += clause;
    stmt.params.emplace_back(**value);
  }
  push_spec_filters(stmt, filters.spec_filters, has_range);
}

Result<std::optional<std::vector<std::int64_t>>> category_ids(const PartsDb& db, const OptionalText& category,
                                                              const OptionalText& subcategory) {
  const bool by_category = category && !category->empty();
  const bool by_subcategory = subcategory && !subcategory->empty();
  if (!by_category && !by_subcategory) return std::optional<std::vector<std::int64_t>>{};
  auto rows = db.category_rows();
  if (!rows) return rows.error();
  std::vector<std::int64_t> ids;
  for (const CategoryRow& row : **rows) {
    if (by_category && row.category != *category) continue;
    if (by_subcategory && row.subcategory != *subcategory) continue;
    ids.push_back(row.id);
  }
  std::sort(ids.begin(), ids.end());
  return std::optional<std::vector<std::int64_t>>{std::move(ids)};
}

void push_category_id(SqlStatement& stmt, const std::optional<std::vector<std::int64_t>>& ids) {
  if (!ids || ids->size() != 1) return;
  stmt.sql += " AND p.category_id = CAST(? AS INTEGER)";
  stmt.params.emplace_back(ids->front());
}

void push_spec_filters(SqlStatement& stmt, const std::vector<SpecFilter>& filters, bool has_range) {
  for (const auto& f : filters) {
    const std::string key(trim_white_space(f.key));
    if (key.empty()) continue;
    std::vector<const std::string*> values;
    for (const auto& v : f.values) {
      if (!v.empty()) values.push_back(&v);
    }
    if (!values.empty()) {
      stmt.sql += " AND EXISTS (SELECT 1 FROM part_specs ps WHERE ps.lcsc = p.lcsc AND ps.key = ? AND ps.value_text IN (";
      stmt.params.emplace_back(key);
      for (std::size_t i = 0; i < values.size(); ++i) {
        stmt.sql += i ? ",?" : "?";
        stmt.params.emplace_back(*values[i]);
      }
      stmt.sql += "))";
      continue;
    }
    if (!f.min && !f.max) continue;
    stmt.sql += " AND EXISTS (SELECT 1 FROM part_specs ps WHERE ps.lcsc = p.lcsc AND ps.key = ? AND ps.";
    stmt.sql += has_range ? "value_min" : "value_num";
    stmt.sql += " IS NOT NULL";
    stmt.params.emplace_back(key);
    if (f.min) {
      stmt.sql += has_range ? " AND ps.value_max >= ?" : " AND ps.value_num >= ?";
      stmt.params.emplace_back(*f.min);
    }
    if (f.max) {
      stmt.sql += has_range ? " AND ps.value_min <= ?" : " AND ps.value_num <= ?";
      stmt.params.emplace_back(*f.max);
    }
    stmt.sql += ")";
  }
}

void push_text_match(SqlStatement& stmt, std::string_view t) {
  stmt.sql += " AND (p.mfr LIKE ? OR p.description LIKE ?)";
  std::string pattern = "%" + std::string(t) + "%";
  stmt.params.emplace_back(pattern);
  stmt.params.emplace_back(std::move(pattern));
}

namespace {

// The characters FTS5 takes in a bare word: ASCII letters and digits, "_",
// the substitute character, and every byte of a non-ASCII character.
bool is_bareword_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == 0x1A ||
         c >= 0x80;
}

// The code point of the well-formed character that ends `token`; nothing
// when the last bytes are not one.
std::optional<char32_t> last_code_point(std::string_view token) {
  std::size_t start = token.size();
  while (start > 0 && token.size() - start < 4 && (static_cast<unsigned char>(token[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) return std::nullopt;
  --start;
  const auto lead = static_cast<unsigned char>(token[start]);
  const std::size_t len = token.size() - start;
  const std::size_t want = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (want != len) return std::nullopt;
  char32_t c = want == 1 ? lead : lead & (0x7F >> want);
  for (std::size_t i = start + 1; i < token.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(token[i]) & 0x3F);
  return c;
}

// Whether `token` ends in a letter or a digit, so that the word may go on.
// Outside ASCII, the signs and punctuation that follow a value (±, °, ‰,
// ′, ×, arrows and operators, the degree signs ℃ and ℉) end a word; every
// other character (Ω, µ and the letters of any script) is taken as a
// letter, as the tokenizer takes it as part of a word.
bool ends_in_word_character(std::string_view token) {
  const std::optional<char32_t> c = last_code_point(token);
  if (!c) return true;
  if (*c < 0x80) return std::isalnum(static_cast<unsigned char>(*c)) != 0;
  static constexpr std::pair<char32_t, char32_t> kSigns[] = {
      {0x00A1, 0x00A9}, {0x00AB, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B8}, {0x00BB, 0x00BB},
      {0x00BF, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x2000, 0x206F}, {0x20A0, 0x20CF},
      {0x2103, 0x2103}, {0x2109, 0x2109}, {0x2190, 0x23FF}, {0x2500, 0x27BF}, {0x3000, 0x303F},
      {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20},
  };
  for (const auto& [first, last] : kSigns) {
    if (*c >= first && *c <= last) return false;
  }
  return true;
}

}  // namespace

std::string fts_term(std::string_view token) {
  if (token.find_first_of("\"*:") != std::string_view::npos) return std::string(token);
  // A bare number is its own digits; a typed part number loses its "C".
  if (auto digits = typed_part_digits(token)) return std::string(*digits) + "*";
  if (std::all_of(token.begin(), token.end(), [](char c) { return is_bareword_byte(static_cast<unsigned char>(c)); })) {
    return std::string(token) + "*";
  }
  // A quoted string is cut into words as the indexed text was ("4.7k" into
  // 4 and 7k, "SOT-23" into sot and 23) and matched as a phrase; a word that
  // ends in its sign ("1%") is complete and takes no star.
  std::string term = "\"" + std::string(token) + "\"";
  if (ends_in_word_character(token)) term += '*';
  return term;
}

namespace {

// The first `n` bytes of `token`, shortened further so that no character is
// cut in two.
std::string_view first_bytes(std::string_view token, std::size_t n) {
  if (token.size() <= n) return token;
  while (n > 0 && (static_cast<unsigned char>(token[n]) & 0xC0) == 0x80) --n;
  return token.substr(0, n);
}

}  // namespace

std::string fts_query(std::string_view text) {
  std::vector<std::string_view> kept;
  for (auto token : split_white_space(text)) {
    if (std::find(kept.begin(), kept.end(), token) != kept.end()) continue;
    kept.push_back(token);
    if (kept.size() == limits::kMaxSearchTerms) break;
  }
  std::string out;
  for (auto token : kept) {
    if (!out.empty()) out += ' ';
    out += fts_term(first_bytes(token, limits::kMaxSearchTermBytes));
  }
  return out;
}

}  // namespace qm
