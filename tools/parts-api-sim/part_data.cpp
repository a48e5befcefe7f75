// The detail record of a part (price breaks, attributes, the symbol and
// footprint texts, model facts, links and offers) and the public surface of
// the generators. The package work lives in part_package.cpp, the three
// generators in part_footprint.cpp, part_symbol.cpp and part_step.cpp.
#include "tools/parts-api-sim/part_data.h"

#include "tools/parts-api-sim/part_package.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qm::sim {

using namespace part;

namespace {

// The SplitMix64 mixing steps: neighbouring part numbers give unrelated values, and the same
// number gives the same value on every call. The arithmetic is unsigned, so overflow simply wraps.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Keeps more decimals the smaller the price: 3.456 becomes 3.46, while 0.0123 keeps all four. A
// positive price never rounds down to zero, as the smallest step of its range is the floor; zero
// or less gives 0.0001.
double price_round(double v) {
  if (v <= 0) return 0.0001;
  const double digits = v >= 1 ? 100.0 : v >= 0.1 ? 1000.0 : v >= 0.01 ? 10000.0 : 100000.0;
  return std::max(1.0 / digits, std::round(v * digits) / digits);
}

// Escapes byte by byte, so a "/" in a part number becomes "%2F" and cannot split the path. The
// unsigned char matters: a negative char would be invalid for isalnum and print more than two hex
// digits.
std::string url_segment(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Each run of other characters becomes one hyphen, with none at either end: "Foo & Bar, Inc."
// gives "foo-bar-inc". An empty result is replaced by "part", so the URL keeps its segment.
std::string slug(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "part" : out;
}

}  // namespace

// This and the next two functions classify the row anew; part_detail_body passes the same kind of
// package to the same generators, so the separate texts and the detail record describe one
// package.
std::string part_symbol_ndjson(const PartRow& part) { return symbol_text(part, classify(part)); }

std::string part_footprint_qmfp(const PartRow& part) { return footprint_doc(part, classify(part)).dump(); }

std::string part_step_model(const PartRow& part) { return step_text(part, classify(part)); }

// Classifies the row once and uses that package for the whole record. Facts the row lacks are
// derived from h, which depends only on the part number, so repeated requests get the same
// figures.
std::string part_detail_body(const PartRow& part, DetailFlavor flavor) {
  const Package p = classify(part);
  const std::uint64_t h = mix(static_cast<std::uint64_t>(part.lcsc));
  const std::string mpn = part.mfr.empty() ? "C" + std::to_string(part.lcsc) : part.mfr;

  Json detail;
  detail["lcsc"] = "C" + std::to_string(part.lcsc);  // the servers send more than the client reads
  detail["mpn"] = mpn;

  // Price breaks: the library's unit price at the smallest quantity.
  const double base = part.unit_price && *part.unit_price > 0 ? *part.unit_price : 0.002 + (h % 5000) / 1000.0;
  // Two-pin parts other than axial ones are priced from 20 pieces up, all others from a single
  // piece.
  const bool passive = p.pins == 2 && p.family != Family::axial;
  const std::vector<std::pair<std::int64_t, double>> breaks =
      passive ? std::vector<std::pair<std::int64_t, double>>{{20, 1.0}, {200, 0.62}, {600, 0.48}, {2000, 0.4},
                                                             {5000, 0.33}}
              : std::vector<std::pair<std::int64_t, double>>{{1, 1.0}, {10, 0.87}, {30, 0.8}, {100, 0.7},
                                                             {500, 0.62}, {1000, 0.58}};
  // The quantity key differs by flavor: "qty" for lcsc, "qFrom" for the other two.
  const char* qty_name = flavor == DetailFlavor::lcsc ? "qty" : "qFrom";
  Json price = Json::array();
  for (const auto& [qty, factor] : breaks) price.push_back(Json{{qty_name, qty}, {"price", price_round(base * factor)}});
  detail["price"] = std::move(price);

  Json attributes = Json::object();
  attributes["Manufacturer"] = part.manufacturer;
  attributes["Package"] = part.package;
  // The order decides on equal names: a spec replaces the manufacturer or package set above, but
  // is itself replaced by the mounting type, pin count and RoHS set below.
  for (const auto& [key, value] : part.specs) attributes[key] = value;
  attributes["Mounting Type"] = through_hole(p) ? "Through Hole" : "Surface Mount";
  // The exposed pad counts here although p.pins leaves it out: a 32-pin QFN reports 33.
  attributes["Pin Count"] = p.pins + (p.exposed_pad ? 1 : 0);  // a number: the client keeps its text
  attributes["RoHS"] = true;
  if (h % 7 == 0) attributes["Lifecycle"] = nullptr;
  detail["attributes"] = std::move(attributes);

  if (part.has_cad) {
    detail["symbol_ndjson"] = symbol_text(part, p);
    detail["footprint_qmfp"] = footprint_doc(part, p).dump();
  } else {
    // The keys stay in the record with null values instead of being left out.
    detail["symbol_ndjson"] = nullptr;
    detail["footprint_qmfp"] = nullptr;
  }
  if (part.has_model) {
    detail["model_title"] = p.name;
    // A string that holds JSON text, not a nested object.
    detail["model_transform"] = R"({"offset":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";
  } else {
    detail["model_title"] = nullptr;
    detail["model_transform"] = nullptr;
  }
  detail["designator"] = designator_of(part, p);
  detail["has_model"] = part.has_model;

  const std::string maker = slug(part.manufacturer);
  // The row's own order number is used only if the row came from this distributor; otherwise one
  // is made from h, with a prefix from 500 to 899, and the part number.
  const std::string mouser_pn = (part.source == "mouser" && !part.source_pn.empty())
                                    ? part.source_pn
                                    : std::to_string(500 + h % 400) + "-" + mpn;
  const std::string digikey_pn =
      (part.source == "digikey" && !part.source_pn.empty()) ? part.source_pn : mpn + "CT-ND";
  // A path without a host, unlike the DigiKey link below. It carries the escaped maker name, where
  // the other has the slug.
  const std::string mouser_url = "/ProductDetail/" + url_segment(part.manufacturer) + "/" + url_segment(mpn);
  const std::string digikey_url = "https://www.digikey.com/en/products/detail/" + maker + "/" + url_segment(mpn) +
                                  "/" + std::to_string(1000000 + h % 9000000);
  switch (flavor) {
    case DetailFlavor::lcsc:
      detail["detail_url"] = "https://www.lcsc.com/product-detail/C" + std::to_string(part.lcsc) + ".html";
      break;
    case DetailFlavor::mouser:
      detail["detail_url"] = mouser_url;
      break;
    case DetailFlavor::digikey:
      detail["detail_url"] = digikey_url;
      break;
  }

  Json offers = Json::array();
  // The flavor's own distributor is always listed. Otherwise Mouser is missing when h divides by 3
  // and DigiKey when it divides by 4, so an lcsc record with h divisible by 12 has an empty list.
  if (flavor == DetailFlavor::mouser || h % 3 != 0)
    offers.push_back(Json{{"source", "mouser"}, {"pn", mouser_pn}, {"url", mouser_url}, {"stock", h % 20000}});
  if (flavor == DetailFlavor::digikey || h % 4 != 0) {
    // One value of h in five gives the offer a null link, but not in the digikey flavor. Both
    // branches are wrapped in Json because ?: needs a common type.
    Json url = h % 5 == 0 && flavor != DetailFlavor::digikey ? Json(nullptr) : Json(digikey_url);
    offers.push_back(Json{{"source", "digikey"}, {"pn", digikey_pn}, {"url", url}});
  }
  detail["offers"] = std::move(offers);
  // The row's own stock, independent of the figure made up from h in the Mouser offer.
  detail["stock"] = part.stock;
  detail["currency"] = "USD";
  return detail.dump();
}

}  // namespace qm::sim
