// Shared query reading, FROM texts and text match of the part statements.
#include "app/db/part_selection.h"

#include "app/common/text.h"

namespace qm {

std::optional<std::string> query_text(std::string_view query) {
  std::string t(trim_white_space(query));
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<std::string> query_text(const OptionalText& query) {
  if (!query) return std::nullopt;
  return query_text(std::string_view(*query));
}

std::string parts_from() { return "FROM parts p " + std::string(kCategoryManufacturerJoins); }

std::string full_text_from(const PartsDb& db) {
  std::string from = "FROM ";
  from += db.full_text_parts_join();
  from += ' ';
  from += kCategoryManufacturerJoins;
  return from;
}

void push_text_match(SqlStatement& stmt, std::string_view t) {
  stmt.sql += " AND (p.mfr LIKE ? OR p.description LIKE ?)";
  std::string pattern = "%" + std::string(t) + "%";
  stmt.params.emplace_back(pattern);
  stmt.params.emplace_back(std::move(pattern));
}

}  // namespace qm
