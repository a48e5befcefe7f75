// Shared FROM texts of the part statements.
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

}  // namespace qm
