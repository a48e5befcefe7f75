#pragma once

// One generated part as the writer stores it: its columns and its spec
// values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::gen {

struct Spec {
  std::string key;
  std::optional<std::string> text;
  std::optional<double> num, min, max;
  const char* unit = nullptr;
};

struct PartRow {
  std::int64_t lcsc = 0;
  std::int64_t category_id = 0;
  std::optional<std::int64_t> manufacturer_id;
  std::string mfr;
  std::optional<std::string> package;
  std::int64_t joints = 0;
  std::string description;
  std::string datasheet;
  std::optional<std::int64_t> stock;
  std::optional<double> unit_price;
  bool price_as_integer = false;
  int basic = 0, preferred = 0, has_cad = 0, has_model = 0;
  std::string source, source_pn;
  std::vector<Spec> specs;
};

}  // namespace qm::gen
