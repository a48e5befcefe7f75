// Shared FROM texts and text match of the part statements.
#include "app/db/part_selection.h"

namespace qm {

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
