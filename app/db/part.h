#pragma once

// The part record every part query answers (`Part`), the column list those
// queries select, how a result row becomes a `Part`, its JSON form (one
// writer, used for a single part and for a search's rows, which go from the
// statement's columns straight into the answer's text), and the lookup of
// one part by number in one library. The record's field table says what the
// page receives; the writer, which never builds a JSON value, writes exactly
// the table's bytes (part_test.cpp holds the two together).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/part_source.h"
#include "app/common/result.h"
#include "app/db/parts_db.h"
#include "app/db/sqlite.h"

namespace qm {

struct Part {
  std::int64_t lcsc = 0;
  std::string category;
  std::string subcategory;
  std::string mfr;
  std::string package;
  std::int64_t joints = 0;
  std::string manufacturer;
  std::string description;
  std::string datasheet;
  std::int64_t stock = 0;
  double unit_price = 0.0;
  bool basic = false;
  bool preferred = false;
  bool has_cad = false;
  bool has_model = false;
  std::string source{to_string(PartSource::jlc)};  // as the library holds it
  std::string source_pn;
};

// The record's members in the order its JSON writes them; a price that is
// not finite is null.
template <>
struct JsonRecord<Part> {
  static constexpr std::string_view name = "struct Part";
  static std::span<const JsonField<Part>> fields();
};

// Fields 1 to 15; every part query selects it followed by the library's
// source_cols (fields 16 and 17).
inline constexpr std::string_view PART_COLUMNS =
    "p.lcsc, c.category, c.subcategory, p.mfr, p.package, p.joints, m.name as manufacturer, p.description, "
    "p.datasheet, p.stock, p.unit_price, p.basic, p.preferred, p.has_cad, p.has_model";

// A part's fields without copies of its texts: of a `Part`, or of the
// current row of a part query (the texts then last until the next step).
struct PartFields {
  std::int64_t lcsc = 0;
  std::string_view category, subcategory, mfr, package;
  std::int64_t joints = 0;
  std::string_view manufacturer, description, datasheet;
  std::int64_t stock = 0;
  double unit_price = 0.0;
  bool basic = false, preferred = false, has_cad = false, has_model = false;
  std::string_view source, source_pn;
};

// Reads columns 0 to 16 of the current row; never fails (each field falls
// back to its default on its own).
PartFields part_row_fields(const SqliteStmt& row);
PartFields part_fields(const Part& part);
Part map_part_row(const SqliteStmt& row);

// Appends the 17-member JSON object, members in field order; a price that is
// not finite is written as null.
void append_part_json(std::string& out, const PartFields& part);
std::string part_json_text(const Part& part);

// Part records written as an answer carries them: their JSON objects
// separated by commas, without the brackets around the list.
struct PartRecords {
  std::string json;
  std::size_t count = 0;

  bool empty() const { return count == 0; }
  void add(const PartFields& part);
  void append(const PartRecords& more);
  // The JSON array of the records, as an encoded answer (json_write.h).
  Json to_json_array() const;
};

// The part with number `lcsc` whatever its stock; nothing when the library
// has no such part (or no category row for it); SQLite's error text on
// failure.
Result<std::optional<Part>> query_part(const PartsDb& db, std::int64_t lcsc);

}  // namespace qm
