// Drawing one generated part (see part_draw.h).
#include "tools/gen-library/part_draw.h"

#include <algorithm>
#include <cmath>

#include "tools/gen-library/part_kinds.h"

namespace qm::gen {
namespace {

// The package the export lost now and then: empty, "-" or none.
void draw_missing_package(Rng& rng, PartRow& p) {
  // One roll is cut into bands: 0.6% become empty, 0.4% become "-", 0.3% lose the value, and the
  // rest keep what fill_part stored.
  const double pkg_roll = rng.unit();
  if (pkg_roll < 0.006) p.package = "";
  else if (pkg_roll < 0.010) p.package = "-";
  else if (pkg_roll < 0.013) p.package.reset();
}

// The last branch spreads stock evenly over orders of magnitude: a draw of 0.5 gives the square
// root of 2,000,000, cut to 1414.
void draw_stock(Rng& rng, PartRow& p) {
  const double stock_roll = rng.unit();
  if (stock_roll < 0.003) p.stock.reset();
  else if (stock_roll < 0.40) p.stock = 0;
  else p.stock = static_cast<std::int64_t>(std::exp(rng.unit() * std::log(2e6)));
}

// `price` is the kind's base price for the part.
void draw_price(Rng& rng, double price, PartRow& p) {
  // A price under 0.5 in the whole-price band falls through to the four-decimal branch, since
  // rounding it to an integer would lose it.
  const double price_roll = rng.unit();
  if (price_roll < 0.05) {
    p.unit_price.reset();
  } else if (price_roll < 0.08 && price >= 0.5) {
    // Whole prices come through the export as integers.
    p.unit_price = std::max(1.0, std::round(price));
    p.price_as_integer = true;
  } else {
    p.unit_price = std::round(price * 10000) / 10000;
    if (*p.unit_price <= 0) p.unit_price = 0.0001;
  }
}

void draw_flags(Rng& rng, PartRow& p) {
  p.basic = rng.chance(0.01);
  p.preferred = rng.chance(0.02);
  p.has_cad = rng.chance(0.6);
  // A part without CAD takes no second draw, so the number of draws used here depends on the first
  // result.
  p.has_model = p.has_cad && rng.chance(0.5);
}

// The catalogue the part comes from and its part number there.
void draw_source(Rng& rng, PartRow& p) {
  const double src = rng.unit();
  if (src < 0.05) {
    p.source = "mouser";
    p.source_pn = std::to_string(500 + rng.below(400)) + "-" + p.mfr;
  } else if (src < 0.10) {
    p.source = "digikey";
    p.source_pn = std::to_string(100 + rng.below(900)) + "-" + std::to_string(1000 + rng.below(9000)) + "-1-ND";
  } else {
    p.source = "jlc";
    p.source_pn = "C" + std::to_string(p.lcsc);
  }
}

}  // namespace

KindMakers kind_makers(const std::vector<Subcategory>& subs, const std::vector<std::string_view>& makers) {
  KindMakers out;
  const std::size_t pool_begin = pool_start();
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Kind k = subs[i].kind;
    // A kind shared by several subcategories keeps the list made for the first one, whose position
    // sets the pool slice.
    if (out.names.count(k)) continue;
    auto list = leaders(k);
    for (std::size_t j = 0; j < 40 && pool_begin < makers.size(); ++j) {
      // The slice starts 37 places further on per subcategory and steps by 11, wrapping at the
      // pool's end; the loop condition keeps the modulo from dividing by zero.
      list.push_back(makers[pool_begin + (i * 37 + j * 11) % (makers.size() - pool_begin)]);
    }
    // Must run before the move below, which empties the list.
    out.cumulative[k] = zipf(list.size(), 1.1);
    out.names[k] = std::move(list);
  }
  return out;
}

DrawnPart draw_part(Rng& rng, std::int64_t& lcsc, const DrawTables& t, bool range_cols) {
  // Dense numbers with occasional gaps, as a catalogue that retired parts.
  lcsc += 1;
  if (rng.chance(0.12)) lcsc += 1 + static_cast<std::int64_t>(rng.below(rng.chance(0.1) ? 200 : 4));
  DrawnPart out;
  out.sub = draw(rng, t.sub_weights);
  const Kind kind = t.subs[out.sub].kind;
  PartRow& p = out.row;
  p.lcsc = lcsc;
  p.category_id = static_cast<std::int64_t>(out.sub + 1);
  const auto& list = t.makers.names[kind];
  std::string maker(list[draw(rng, t.makers.cumulative[kind])]);
  double price = 0;
  // This may replace the maker with another one, so the id is looked up afterwards; at() throws if
  // the name has no id.
  fill_part(rng, kind, maker, p, price);
  p.manufacturer_id = t.maker_ids.at(maker);
  out.maker_name = maker;
  if (rng.chance(0.01)) {  // the maker row went missing from the export
    p.manufacturer_id = 900000 + static_cast<std::int64_t>(rng.below(50));
    out.maker_name.clear();
  } else if (rng.chance(0.002)) {
    p.manufacturer_id.reset();
    out.maker_name.clear();
  }
  draw_missing_package(rng, p);
  // Counted after the package may have been lost, so a part with no package gets 0 joints.
  p.joints = p.package ? pins_of(*p.package) : 0;
  p.datasheet = rng.chance(0.9) ? "https://datasheets.quillmar-parts.com/C" + std::to_string(lcsc) + ".pdf" : "";
  draw_stock(rng, p);
  draw_price(rng, price, p);
  draw_flags(rng, p);
  draw_source(rng, p);
  // The ranges are cleared after all draws, so both layouts use the random stream identically.
  if (!range_cols) {
    for (auto& sp : p.specs) sp.min = sp.max = std::nullopt;
  }
  return out;
}

}  // namespace qm::gen
