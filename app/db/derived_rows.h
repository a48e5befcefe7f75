#pragma once

// A search's rows from the library's derived data (derived_data.h) in
// place of its statement, the same rows in the same order: the parts the
// request selects (derived_selection.h) in the order of its sort, then
// each part's row read by its number.
//
// Every sort's ORDER BY ends with the part number (search.cpp), and the
// derived data holds the parts in part-number order, so each order is
// known without asking SQLite's plan: the parts sorted by stock (from high
// to low), by price (from low to high, NULL last) and by the maker's part
// number (NULL first), equal values by part number; the part-number order
// is the part order itself. The opposite direction of stock and price
// walks the same array a run of equal values at a time from its far end,
// each run still by part number, the parts without a price last.
//
// A page is found one of two ways, chosen by how many parts the request
// selects (`m` of the catalog's `n`, counted on the part set):
// - the walk along the order's array, testing each part, until the page is
//   full: about (offset + limit) * n / m parts visited when the selected
//   parts are spread evenly, and few when they are many;
// - the gather of the selected parts (a walk over the part set) and a
//   partial sort of them by the order: about m + n / 64, small when they
//   are few ("NE555", an empty answer), whatever the catalog's size.
// The walk is tried when it looks the cheaper and gives way to the gather
// after a bounded number of visits (kWalkReach), as when per-part filters
// (manufacturer, package, category, stock) leave fewer parts than the set
// promised.

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/result.h"
#include "app/db/part.h"
#include "app/db/parts_db.h"
#include "app/db/query_filters.h"
#include "app/db/search_request.h"

namespace qm {

// One search's window of rows, as run_search takes it.
struct DerivedRowsRequest {
  std::optional<std::string> fts;  // the full-text query's FTS5 text; none: the filtered listing
  const FilterSet& filters;
  std::int64_t min_stock = 0;
  SortKey sort = SortKey::stock_desc;
  std::int64_t limit = 0, offset = 0;
};

// The rows the statement would answer, from `db`'s derived data; nothing
// when there is none yet or FTS5 rejects the text (the statement then
// runs); the full-text pass's failure when it stopped.
std::optional<Result<PartRecords>> derived_rows(const PartsDb& db, const DerivedRowsRequest& request);

}  // namespace qm
