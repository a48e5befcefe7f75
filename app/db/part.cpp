// Part rows, their JSON form and the lookup by number.
#include "app/db/part.h"

#include <array>

#include "app/common/json_write.h"

namespace qm {

// Turns the rows of a part query into views, owned records or JSON text, and looks up one part by
// its number. A live row and a stored Part both pass through PartFields, so one writer serves
// both, and PartRecords strings its objects together for a list. The column indexes, the member
// orders, the field table and the writer follow one order of seventeen fields, so a field added or
// moved in one place must be changed in the others too.
PartFields part_row_fields(const SqliteStmt& row) {
  PartFields p;
  p.lcsc = row.int_or(0, 0);
  p.category = row.text_view_or(1, "");
  p.subcategory = row.text_view_or(2, "");
  p.mfr = row.text_view_or(3, "");
  p.package = row.text_view_or(4, "");
  p.joints = row.int_or(5, 0);
  p.manufacturer = row.text_view_or(6, "");
  p.description = row.text_view_or(7, "");
  p.datasheet = row.text_view_or(8, "");
  p.stock = row.int_or(9, 0);
  p.unit_price = row.real_or(10, 0.0);
  p.basic = row.flag(11);
  p.preferred = row.flag(12);
  p.has_cad = row.flag(13);
  p.has_model = row.flag(14);
  p.source = row.text_view_or(15, to_string(PartSource::jlc));
  p.source_pn = row.text_view_or(16, "");
  return p;
}

// The initialisers are matched to the members by position. The texts are views into `part`, which
// must outlive the result.
PartFields part_fields(const Part& part) {
  return {part.lcsc,         part.category,    part.subcategory, part.mfr,        part.package,    part.joints,
          part.manufacturer, part.description, part.datasheet,   part.stock,      part.unit_price, part.basic,
          part.preferred,    part.has_cad,     part.has_model,   part.source,     part.source_pn};
}

// Copies each text, because the views of the row end with the statement's next step while a Part
// may be kept.
Part map_part_row(const SqliteStmt& row) {
  const PartFields f = part_row_fields(row);
  return Part{f.lcsc,
              std::string(f.category),
              std::string(f.subcategory),
              std::string(f.mfr),
              std::string(f.package),
              f.joints,
              std::string(f.manufacturer),
              std::string(f.description),
              std::string(f.datasheet),
              f.stock,
              f.unit_price,
              f.basic,
              f.preferred,
              f.has_cad,
              f.has_model,
              std::string(f.source),
              std::string(f.source_pn)};
}

std::span<const JsonField<Part>> JsonRecord<Part>::fields() {
  // Static, so that the span handed out stays valid after the return.
  static constexpr std::array kFields = {
      json_field<&Part::lcsc>("lcsc"),
      json_field<&Part::category>("category"),
      json_field<&Part::subcategory>("subcategory"),
      json_field<&Part::mfr>("mfr"),
      json_field<&Part::package>("package"),
      json_field<&Part::joints>("joints"),
      json_field<&Part::manufacturer>("manufacturer"),
      json_field<&Part::description>("description"),
      json_field<&Part::datasheet>("datasheet"),
      json_field<&Part::stock>("stock"),
      [] {
        auto price = json_field<&Part::unit_price>("unit_price");
        // The price alone swaps its field type, so that the table, like the writer, gives null for
        // a price that is not finite.
        price.type = &kPageFiniteOrNull;
        return price;
      }(),
      json_field<&Part::basic>("basic"),
      json_field<&Part::preferred>("preferred"),
      json_field<&Part::has_cad>("has_cad"),
      json_field<&Part::has_model>("has_model"),
      json_field<&Part::source>("source"),
      json_field<&Part::source_pn>("source_pn"),
  };
  return kFields;
}

// Names and commas are fixed text, and the values that are texts go through append_json_string to
// be quoted and escaped.
void append_part_json(std::string& out, const PartFields& p) {
  out += R"({"lcsc":)";
  append_json_number(out, p.lcsc);
  out += R"(,"category":)";
  append_json_string(out, p.category);
  out += R"(,"subcategory":)";
  append_json_string(out, p.subcategory);
  out += R"(,"mfr":)";
  append_json_string(out, p.mfr);
  out += R"(,"package":)";
  append_json_string(out, p.package);
  out += R"(,"joints":)";
  append_json_number(out, p.joints);
  out += R"(,"manufacturer":)";
  append_json_string(out, p.manufacturer);
  out += R"(,"description":)";
  append_json_string(out, p.description);
  out += R"(,"datasheet":)";
  append_json_string(out, p.datasheet);
  out += R"(,"stock":)";
  append_json_number(out, p.stock);
  out += R"(,"unit_price":)";
  append_json_number(out, p.unit_price);
  out += R"(,"basic":)";
  append_json_bool(out, p.basic);
  out += R"(,"preferred":)";
  append_json_bool(out, p.preferred);
  out += R"(,"has_cad":)";
  append_json_bool(out, p.has_cad);
  out += R"(,"has_model":)";
  append_json_bool(out, p.has_model);
  out += R"(,"source":)";
  append_json_string(out, p.source);
  out += R"(,"source_pn":)";
  append_json_string(out, p.source_pn);
  out += '}';
}

std::string part_json_text(const Part& part) {
  std::string out;
  append_part_json(out, part_fields(part));
  return out;
}

void PartRecords::add(const PartFields& part) {
  // The comma goes before each record but the first, so two records read {...},{...} with none
  // trailing.
  if (count++ > 0) json += ',';
  append_part_json(json, part);
}

void PartRecords::append(const PartRecords& more) {
  // Without this return, appending an empty list to a filled one would leave a trailing comma and
  // break the array.
  if (more.empty()) return;
  if (count > 0) json += ',';
  json += more.json;
  count += more.count;
}

Json PartRecords::to_json_array() const { return encoded_json_array(json); }

Result<std::optional<Part>> query_part(const PartsDb& db, std::int64_t lcsc) {
  // Nothing is put between the two column lists, so source_cols must bring its own leading comma.
  // The LEFT JOIN keeps a part without a manufacturer, whose name then reads as "".
  const std::string sql = "SELECT " + std::string(PART_COLUMNS) + db.source_cols +
                          " FROM parts p JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON "
                          "p.manufacturer_id = m.id WHERE p.lcsc = ?1";
  // Declared before the statement, so the statement is destroyed first and the connection is still
  // leased while that happens.
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, sql);
  if (!stmt) return stmt.error();
  if (auto st = stmt->bind(1, SqlValue{lcsc}); !st) return st.error();
  auto row = stmt->step();
  if (!row) return row.error();
  // No matching row is a success holding an empty optional; errors left by the returns above.
  if (!*row) return std::optional<Part>{};
  return std::optional<Part>{map_part_row(*stmt)};
}

}  // namespace qm
