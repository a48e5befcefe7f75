// Filter clauses and the FTS5 query text.
#include "app/db/query_filters.h"

#include "app/common/text.h"

namespace qm {

void push_filters(SqlStatement& stmt, const OptionalText& manufacturer, const OptionalText& category,
                  const OptionalText& subcategory, const OptionalText& package) {
  const std::pair<const OptionalText*, const char*> filters[] = {
      {&manufacturer, " AND m.name = ?"},
      {&category, " AND c.category = ?"},
      {&subcategory, " AND c.subcategory = ?"},
      {&package, " AND p.package = ?"},
  };
  for (const auto& [value, clause] : filters) {
    if (!*value || (*value)->empty()) continue;
    stmt.sql += clause;
    stmt.params.emplace_back(**value);
  }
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
  if (token.size() >= 2 && (token[0] == 'C' || token[0] == 'c') &&
      token.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
    return std::string(token.substr(1)) + "*";
  }
  return std::string(token) + "*";
}

std::string fts_query(std::string_view text) {
  std::string out;
  for (auto token : split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += fts_term(token);
  }
  return out;
}

}  // namespace qm
