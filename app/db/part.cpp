// Part rows, their JSON form and the lookup by number.
#include "app/db/part.h"

#include <cmath>

namespace qm {

Part map_part_row(const SqliteStmt& row) {
  Part p;
  p.lcsc = row.int_or(0, 0);
  p.category = row.text_or(1, "");
  p.subcategory = row.text_or(2, "");
  p.mfr = row.text_or(3, "");
  p.package = row.text_or(4, "");
  p.joints = row.int_or(5, 0);
  p.manufacturer = row.text_or(6, "");
  p.description = row.text_or(7, "");
  p.datasheet = row.text_or(8, "");
  p.stock = row.int_or(9, 0);
  p.unit_price = row.real_or(10, 0.0);
  p.basic = row.flag(11);
  p.preferred = row.flag(12);
  p.has_cad = row.flag(13);
  p.has_model = row.flag(14);
  p.source = row.text_or(15, "jlc");
  p.source_pn = row.text_or(16, "");
  return p;
}

Json serialize_part(const Part& p) {
  Json j = Json::object();
  j["lcsc"] = p.lcsc;
  j["category"] = p.category;
  j["subcategory"] = p.subcategory;
  j["mfr"] = p.mfr;
  j["package"] = p.package;
  j["joints"] = p.joints;
  j["manufacturer"] = p.manufacturer;
  j["description"] = p.description;
  j["datasheet"] = p.datasheet;
  j["stock"] = p.stock;
  j["unit_price"] = std::isfinite(p.unit_price) ? Json(p.unit_price) : Json(nullptr);
  j["basic"] = p.basic;
  j["preferred"] = p.preferred;
  j["has_cad"] = p.has_cad;
  j["has_model"] = p.has_model;
  j["source"] = p.source;
  j["source_pn"] = p.source_pn;
  return j;
}

Result<std::optional<Part>> query_part(const PartsDb& db, std::int64_t lcsc) {
  const std::string sql = "SELECT " + std::string(PART_COLUMNS) + db.source_cols +
                          " FROM parts p JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON "
                          "p.manufacturer_id = m.id WHERE p.lcsc = ?1";
  auto stmt = SqliteStmt::prepare(db.connection, sql);
  if (!stmt) return fail(stmt.error());
  if (auto st = stmt->bind(1, SqlValue{lcsc}); !st) return fail(st.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<Part>{};
  return std::optional<Part>{map_part_row(*stmt)};
}

}  // namespace qm
