#pragma once

// The parts API's record of one part: price breaks, attributes, the symbol
// (symbol_ndjson) and footprint (qmfp) texts, 3D-model facts, the distributor
// link and the offers. Decoded strictly from the server's answer body and
// encoded for the page as compact JSON with every member present. The
// requests that fetch it live in part_api.h; the cache in AppState.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/common/json.h"
#include "app/common/json_fields.h"
#include "app/common/result.h"

namespace qm {

// One quantity price break. The server may name `qty` "qFrom".
struct PriceTier {
  std::int64_t qty = 0;
  double price = 0.0;

  bool operator==(const PriceTier&) const = default;
};

// One distributor offer; the page looks for the sources "mouser" and "digikey".
struct PartOffer {
  std::string source;
  std::string pn;
  std::optional<std::string> url;

  bool operator==(const PartOffer&) const = default;
};

// A default-constructed PartDetail is the answer for a part the server does
// not know: everything empty or absent, has_model false. Plain value: copies
// are deep.
struct PartDetail {
  std::vector<PriceTier> price;
  std::unordered_map<std::string, std::string> attributes;
  std::optional<std::string> symbol_ndjson;
  std::optional<std::string> footprint_qmfp;
  std::optional<std::string> model_title;
  std::optional<std::string> model_transform;
  std::optional<std::string> designator;
  bool has_model = false;
  std::optional<std::string> detail_url;
  std::vector<PartOffer> offers;

  bool operator==(const PartDetail&) const = default;
};

// Decodes the server's answer body: exactly one JSON object (white space
// around it allowed, nothing else), unknown members skipped whatever their
// value, a known member given twice rejected, missing members defaulted.
// `price`/`offers` must be arrays, `attributes` an object (string values kept,
// null as "", anything else as its compact JSON text), the optional texts a
// string or null, `has_model` a boolean, a tier's `qty` (or "qFrom") a JSON
// integer in the signed 64-bit range and its `price` a finite number. Any
// fault rejects the whole record; the error text describes the first fault
// (callers show their own fixed message instead).
Result<PartDetail> decode_part_detail(std::string_view body);

// The records' field tables: how the server's answer is read (the
// decoding's own texts) and the page's form written.
template <>
struct JsonRecord<PriceTier> {
  static constexpr std::string_view name = "struct PriceTier";
  static std::span<const JsonField<PriceTier>> fields();
};
template <>
struct JsonRecord<PartOffer> {
  static constexpr std::string_view name = "struct PartOffer";
  static std::span<const JsonField<PartOffer>> fields();
};
template <>
struct JsonRecord<PartDetail> {
  static constexpr std::string_view name = "struct PartDetail";
  static std::span<const JsonField<PartDetail>> fields();
};

// The page's form: one object with the ten members in declaration order,
// absent texts as null, tiers as {qty, price}, offers as {source, pn, url}.
Json to_json(const PartDetail& detail);

// The memory the record holds (its texts, lists and map), as a cache
// counts it.
std::size_t part_detail_bytes(const PartDetail& detail);

// to_json as compact text (no white space between tokens, UTF-8 kept).
std::string encode_part_detail(const PartDetail& detail);

}  // namespace qm
