#pragma once

// The part data the simulator serves, made up from a library's part row:
// price tiers, offers and attributes, a schematic symbol as symbol_ndjson, a
// footprint as qmfp and a STEP model of the package body. Everything is a
// pure function of the row, so the same library gives the same answers on
// every run. The package text picks the family (two-pin chips, SOD, SOT-23,
// SOT-89/223, SOIC/TSSOP/MSOP, DFN, QFN with exposed pad, QFP, DIP, pin
// headers); an unknown package falls back on the part's joint count.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::sim {

// What the library says about one part (parts joined with its manufacturer,
// category and spec rows).
struct PartRow {
  std::int64_t lcsc = 0;
  std::string mfr;
  std::string package;
  std::string description;
  std::string datasheet;
  std::string manufacturer;
  std::string category;
  std::string subcategory;
  std::string source = "jlc";
  std::string source_pn;
  std::int64_t stock = 0;
  std::optional<double> unit_price;
  std::int64_t joints = 0;
  bool has_cad = true;
  bool has_model = false;
  std::vector<std::pair<std::string, std::string>> specs;  // key, value text
};

// Which endpoint asks: the record names its tiers "qty" for the LCSC
// endpoint and "qFrom" for the distributors', as the real servers differ.
enum class DetailFlavor { lcsc, mouser, digikey };

// The detail record as the server's JSON answer body.
std::string part_detail_body(const PartRow& part, DetailFlavor flavor);

// The symbol and footprint alone (also inside the detail record when the
// part has CAD data).
std::string part_symbol_ndjson(const PartRow& part);
std::string part_footprint_qmfp(const PartRow& part);

// An AP214 STEP model of the package: body, terminals or leads as boxes,
// each a coloured MANIFOLD_SOLID_BREP.
std::string part_step_model(const PartRow& part);

}  // namespace qm::sim
