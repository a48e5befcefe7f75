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

namespace {

// Appends members without the duplicate-key search of the ordered object's
// own insert: the member names here are fixed and distinct, and a search
// answer builds up to 500 of these objects.
class Members {
 public:
  explicit Members(Json& object) : members_(object.get_ref<Json::object_t&>()) { members_.reserve(17); }
  template <class V>
  void add(const char* name, V&& value) {
    members_.emplace_back(name, Json(std::forward<V>(value)));
  }

 private:
  Json::object_t::Container& members_;
};

template <class P>
Json to_object(P&& p) {
  Json j(Json::value_t::object);
  Members m(j);
  m.add("lcsc", p.lcsc);
  m.add("category", std::forward<P>(p).category);
  m.add("subcategory", std::forward<P>(p).subcategory);
  m.add("mfr", std::forward<P>(p).mfr);
  m.add("package", std::forward<P>(p).package);
  m.add("joints", p.joints);
  m.add("manufacturer", std::forward<P>(p).manufacturer);
  m.add("description", std::forward<P>(p).description);
  m.add("datasheet", std::forward<P>(p).datasheet);
  m.add("stock", p.stock);
  if (std::isfinite(p.unit_price)) m.add("unit_price", p.unit_price);
  else m.add("unit_price", nullptr);
  m.add("basic", p.basic);
  m.add("preferred", p.preferred);
  m.add("has_cad", p.has_cad);
  m.add("has_model", p.has_model);
  m.add("source", std::forward<P>(p).source);
  m.add("source_pn", std::forward<P>(p).source_pn);
  return j;
}

}  // namespace

Json serialize_part(const Part& p) { return to_object(p); }

Json serialize_part(Part&& p) { return to_object(std::move(p)); }

Result<std::optional<Part>> query_part(const PartsDb& db, std::int64_t lcsc) {
  const std::string sql = "SELECT " + std::string(PART_COLUMNS) + db.source_cols +
                          " FROM parts p JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON "
                          "p.manufacturer_id = m.id WHERE p.lcsc = ?1";
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, sql);
  if (!stmt) return fail(stmt.error());
  if (auto st = stmt->bind(1, SqlValue{lcsc}); !st) return fail(st.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<Part>{};
  return std::optional<Part>{map_part_row(*stmt)};
}

}  // namespace qm
