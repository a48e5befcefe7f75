// Filter clauses and the FTS5 query text.
#include "app/db/query_filters.h"

#include <algorithm>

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

std::string fts_term(std::string_view token) {
  if (token.find_first_of("\"*:") != std::string_view::npos) return std::string(token);
  // A bare number is its own digits; a typed part number loses its "C".
  if (auto digits = typed_part_digits(token)) return std::string(*digits) + "*";
  return std::string(token) + "*";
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
