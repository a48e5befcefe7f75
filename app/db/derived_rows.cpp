// A search's rows from the derived data: the walk along a sort's array or
// the gather and partial sort of the selected parts.
#include "app/db/derived_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "app/db/derived_search.h"
#include "app/db/derived_selection.h"
#include "app/db/part_selection.h"

namespace qm {
namespace {

// A walk visits at most kWalkReach times the parts it expects to visit,
// plus a quarter of the catalog, before the gather takes over: a visit
// costs less than gathering and sorting a part, so the walk given up costs
// no more than a part of the gather that follows.
constexpr std::size_t kWalkReach = 4;
// A part set holding at least one part in kDenseShare is walked to its
// end if need be.
constexpr std::size_t kDenseShare = 8;

// Whether part `a` comes before part `b` in `sort`'s order (equal values
// by part number, which is the part order).
bool before(const DerivedData& d, SortKey sort, std::uint32_t a, std::uint32_t b) {
  switch (sort) {
    case SortKey::stock_desc:
      if (d.stock[a] != d.stock[b]) return d.stock[a] > d.stock[b];
      break;
    case SortKey::stock_asc:
      if (d.stock[a] != d.stock[b]) return d.stock[a] < d.stock[b];
      break;
    case SortKey::price_asc:
    case SortKey::price_desc: {
      const double x = d.price[a], y = d.price[b];
      // Parts without a price come last either way.
      if (std::isnan(x) != std::isnan(y)) return std::isnan(y);
      if (!std::isnan(x) && x != y) return sort == SortKey::price_asc ? x < y : x > y;
      break;
    }
    case SortKey::lcsc_asc: break;
    case SortKey::mpn_asc: return d.mfr_rank[a] < d.mfr_rank[b];
  }
  return a < b;
}

// A stretch of a sort's array and how it is walked: from its start, or a
// run of equal values at a time from its end (each run from its start).
struct Stretch {
  const std::vector<std::uint32_t>* order;
  std::size_t begin, end;
  bool runs_from_end = false;
};

// The stretches `sort` walks, in turn.
std::vector<Stretch> stretches_of(const DerivedData& d, SortKey sort, std::int64_t min_stock) {
  switch (sort) {
    case SortKey::stock_desc:
    case SortKey::stock_asc: {
      // by_stock runs from the highest stock down, NULL left out; the
      // parts below the bound are never visited.
      const auto reaching = std::partition_point(d.by_stock.begin(), d.by_stock.end(),
                                                 [&](std::uint32_t i) { return d.stock[i] >= min_stock; });
      const auto end = static_cast<std::size_t>(reaching - d.by_stock.begin());
      return {{&d.by_stock, 0, end, sort == SortKey::stock_asc}};
    }
    case SortKey::price_asc: return {{&d.by_price, 0, d.by_price.size()}};
    case SortKey::price_desc: {
      const auto unpriced = std::partition_point(d.by_price.begin(), d.by_price.end(),
                                                 [&](std::uint32_t i) { return !std::isnan(d.price[i]); });
      const auto priced = static_cast<std::size_t>(unpriced - d.by_price.begin());
      return {{&d.by_price, 0, priced, true}, {&d.by_price, priced, d.by_price.size()}};
    }
    case SortKey::mpn_asc: return {{&d.by_mfr, 0, d.by_mfr.size()}};
    case SortKey::lcsc_asc: break;
  }
  return {};
}

// Whether part `a`, before part `b` in the array of `sort`, holds another
// value of its key (stock or price).
bool other_value(const DerivedData& d, SortKey sort, std::uint32_t a, std::uint32_t b) {
  if (sort == SortKey::stock_asc || sort == SortKey::stock_desc) return d.stock[a] != d.stock[b];
  return d.price[a] != d.price[b];
}

// The page's parts: those after the first `skip` the selection takes.
struct Page {
  std::size_t skip, limit;
  std::vector<std::uint32_t> parts;

  // Takes part `i` in its turn; false once the page is full.
  bool offer(std::uint32_t i) {
    if (skip > 0) --skip;
    else parts.push_back(i);
    return parts.size() < limit;
  }
};

// The walk along `sort`'s array; false when it gave up after `reach`
// parts visited (the page then holds nothing of use).
bool walk(const DerivedData& d, const Selection& sel, SortKey sort, std::int64_t min_stock, std::size_t reach,
          Page& page) {
  std::size_t visits = 0;
  // False when the page is full or the reach is spent.
  const auto visit = [&](std::uint32_t i) {
    if (++visits > reach) return false;
    return !(sel.parts.contains(i) && sel.takes(d, i)) || page.offer(i);
  };
  for (const Stretch& s : stretches_of(d, sort, min_stock)) {
    const std::vector<std::uint32_t>& order = *s.order;
    if (!s.runs_from_end) {
      for (std::size_t k = s.begin; k < s.end; ++k) {
        if (!visit(order[k])) return visits <= reach;
      }
      continue;
    }
    for (std::size_t hi = s.end; hi > s.begin;) {
      const std::uint32_t last = order[hi - 1];
      const auto run = std::partition_point(order.begin() + static_cast<std::ptrdiff_t>(s.begin),
                                            order.begin() + static_cast<std::ptrdiff_t>(hi),
                                            [&](std::uint32_t i) { return other_value(d, sort, i, last); });
      const auto lo = static_cast<std::size_t>(run - order.begin());
      for (std::size_t k = lo; k < hi; ++k) {
        if (!visit(order[k])) return visits <= reach;
      }
      hi = lo;
    }
  }
  return true;
}

// The part-number order: the part set itself, up to the page's end.
void walk_part_order(const DerivedData& d, const Selection& sel, Page& page) {
  sel.parts.for_each([&](std::uint32_t i) { return !sel.takes(d, i) || page.offer(i); });
}

// Every part the selection takes, then the page's stretch of them sorted.
void gather(const DerivedData& d, const Selection& sel, SortKey sort, std::size_t members, Page& page) {
  std::vector<std::uint32_t> all;
  all.reserve(members);
  for_each_selected(d, sel, [&](std::uint32_t i) { all.push_back(i); });
  if (all.size() <= page.skip) return;
  const auto less = [&](std::uint32_t a, std::uint32_t b) { return before(d, sort, a, b); };
  const auto first = all.begin() + static_cast<std::ptrdiff_t>(page.skip);
  const auto last = all.size() - page.skip > page.limit ? first + static_cast<std::ptrdiff_t>(page.limit) : all.end();
  if (first != all.begin()) std::nth_element(all.begin(), first, all.end(), less);
  if (last != all.end()) std::nth_element(first, last, all.end(), less);
  std::sort(first, last, less);
  page.parts.assign(first, last);
}

// The rows of `parts`, in that order, each as the statements read it.
Result<PartRecords> read_part_rows(const PartsDb& db, const DerivedData& d, const std::vector<std::uint32_t>& parts) {
  PartRecords rows;
  if (parts.empty()) return rows;
  const std::string one =
      "SELECT " + std::string(PART_COLUMNS) + db.source_cols + " " + parts_from() + " WHERE p.lcsc = ?";
  auto connection = db.lease();
  auto stmt = connection->prepare_cached(one);
  if (!stmt) return stmt.error();
  for (const std::uint32_t i : parts) {
    if (auto st = stmt->bind(1, SqlValue{d.lcsc[i]}); !st) return st.error();
    auto row = stmt->step();
    if (!row) return row.error();
    if (*row) rows.add(part_row_fields(*stmt));
    sqlite3_reset(stmt->get());
  }
  return rows;
}

}  // namespace

std::optional<Result<PartRecords>> derived_rows(const PartsDb& db, const DerivedRowsRequest& r) {
  // A negative limit is no limit to SQLite: the statement answers that.
  if (r.limit < 0) return std::nullopt;
  const auto search = db.derived();
  if (!search) return std::nullopt;
  auto sel = select_parts(db, *search, r.fts, r.filters, r.min_stock);
  if (!sel) return std::nullopt;
  if (!*sel) return Result<PartRecords>(sel->error());
  const DerivedData& d = search->data();
  const Selection& chosen = **sel;
  Page page{static_cast<std::size_t>(std::max<std::int64_t>(0, r.offset)), static_cast<std::size_t>(r.limit), {}};
  const std::size_t members = chosen.parts.size();
  if (members <= page.skip || page.limit == 0) return Result<PartRecords>(PartRecords{});
  if (r.sort == SortKey::lcsc_asc) {
    walk_part_order(d, chosen, page);
    return Result<PartRecords>(read_part_rows(db, d, page.parts));
  }
  const std::size_t n = d.part_count();
  const double expected = static_cast<double>(page.skip + page.limit) * static_cast<double>(n) /
                          static_cast<double>(members);
  bool walked = false;
  if (expected < static_cast<double>(members)) {
    // Most of the catalog selected: the whole walk costs less than
    // gathering and sorting what the per-part filters leave.
    const std::size_t reach = members >= n / kDenseShare ? n
                                                          : static_cast<std::size_t>(expected) * kWalkReach + n / 4 + 1024;
    Page walking = page;
    walked = walk(d, chosen, r.sort, r.min_stock, reach, walking);
    if (walked) page = std::move(walking);
  }
  if (!walked) gather(d, chosen, r.sort, members, page);
  return Result<PartRecords>(read_part_rows(db, d, page.parts));
}

}  // namespace qm
