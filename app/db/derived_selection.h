#pragma once

// The parts a derived count or listing takes, as the statements' WHERE
// selects them: the query's full-text matches (DerivedSearch::matches), the
// four simple filters given and not empty, each usable spec filter and the
// stock bound. The matches and the spec filters are intersected as part
// sets (part_set.h); the simple filters and the stock bound are tested per
// part, where a listing walks or gathers its members (derived_rows.h) or a
// count adds them up (derived_counts.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/db/derived_data.h"
#include "app/db/part_set.h"
#include "app/db/query_filters.h"

namespace qm {

class DerivedSearch;
class PartsDb;

struct Selection {
  PartSet parts;  // the parts passing the query and the spec filters
  std::uint32_t manufacturer = kNoId;  // the name required, when `by_manufacturer`
  std::uint32_t package = kNoId;
  bool by_manufacturer = false, by_package = false;
  std::vector<bool> category_allowed;  // per category row; empty: all
  // The stock bound, when a part's stock must be tested (`by_stock`): a
  // NULL stock passes no bound.
  std::int64_t min_stock = 0;
  bool by_stock = false;

  // Whether part `i` of `parts` passes the tests made per part.
  bool takes(const DerivedData& d, std::uint32_t i) const {
    if (by_manufacturer && d.manufacturer[i] != manufacturer) return false;
    if (by_package && d.package[i] != package) return false;
    if (!category_allowed.empty() && !category_allowed[d.category[i]]) return false;
    if (by_stock && (d.stock[i] == kNoStock || d.stock[i] < min_stock)) return false;
    return true;
  }
  // Whether every part of `parts` passes them.
  bool takes_all() const { return !by_manufacturer && !by_package && category_allowed.empty() && !by_stock; }
};

// The parts that the full-text query `fts` (none: every part) and `filters`
// select, with a stock of at least `min_stock` (none: any stock, NULL
// included; the counts pass 1). Nothing when the request must go to the
// statements (a text FTS5 rejects); an empty part set when no part can
// pass; the pass's failure when it stopped.
std::optional<Result<Selection>> select_parts(const PartsDb& db, const DerivedSearch& search,
                                              const std::optional<std::string>& fts, const FilterSet& filters,
                                              std::optional<std::int64_t> min_stock);

// Calls `each(i)` for every part the selection takes, in part order.
template <class Each>
void for_each_selected(const DerivedData& d, const Selection& sel, Each each) {
  sel.parts.for_each([&](std::uint32_t i) {
    if (sel.takes(d, i)) each(i);
  });
}

}  // namespace qm
