#pragma once

// Drawing one generated part: its subcategory, its maker (from the kind's
// leaders and a slice of the shared pool), its kind's own columns
// (part_kinds.h), then the columns every kind shares: a package the export
// lost now and then, the datasheet, stock, price, flags and source. Every
// draw comes from the one random stream in a fixed order, so a seed gives
// the same parts on every machine.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gen-library/catalog_data.h"
#include "tools/gen-library/part_row.h"
#include "tools/gen-library/rng.h"

namespace qm::gen {

using MakerIds = std::map<std::string_view, std::int64_t>;

// Per kind, the makers it draws from (its leaders, then a slice of the
// pool) and their cumulative weights.
struct KindMakers {
  std::map<Kind, std::vector<std::string_view>> names;
  std::map<Kind, std::vector<double>> cumulative;
};

KindMakers kind_makers(const std::vector<Subcategory>& subs, const std::vector<std::string_view>& makers);

// What the parts are drawn from.
struct DrawTables {
  const std::vector<Subcategory>& subs;
  const std::vector<double>& sub_weights;  // cumulative, in the order of `subs`
  KindMakers& makers;
  const MakerIds& maker_ids;
};

// One drawn part: its row, the maker name its full-text row carries (empty
// when the maker row is missing) and its subcategory's place in `subs`.
struct DrawnPart {
  PartRow row;
  std::string maker_name;
  std::size_t sub = 0;
};

// The next part after part number `lcsc` (which it advances). Without
// `range_cols` the spec values carry no range.
DrawnPart draw_part(Rng& rng, std::int64_t& lcsc, const DrawTables& t, bool range_cols);

}  // namespace qm::gen
