#pragma once

// One library's searches, counts and facets answered from its answer cache
// (PartsDb::answers) when the same request was answered before, else run
// and kept. A library file does not change while it is open, so a kept
// answer is the answer the statement would give again.
//
// The key of an answer is the operation and its whole request as it was
// read, written out by request_key (search_request.h: the trimmed text, the filters as the
// statements apply them, the sort by its key, the page window as it takes
// effect; for a search whether any filter was named; for the counts
// without the filter they count, without_counted), so two requests that
// read differently never share an entry. Failures are never kept.
//
// The callers hold the libraries lock (shared) as they do for the uncached
// operations; the answers are shared, read-only values.

#include <memory>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/db/derived_data.h"
#include "app/db/facets.h"
#include "app/db/parts_db.h"
#include "app/db/search.h"

namespace qm {

template <class T>
using CachedAnswer = Result<std::shared_ptr<const T>>;

// search_library_page and the operations of facets.h.
CachedAnswer<LibraryPage> cached_search_page(const PartsDb& db, const SearchRequest& req);
CachedAnswer<std::vector<CategoryCount>> cached_categories(const PartsDb& db, const PartQuery& f);
CachedAnswer<std::vector<NameCount>> cached_packages(const PartsDb& db, const PartQuery& f);
CachedAnswer<std::vector<NameCount>> cached_manufacturers(const PartsDb& db, const PartQuery& f);
CachedAnswer<std::vector<CategoryFacet>> cached_category_facets(const PartsDb& db, const std::string& category,
                                                                const OptionalText& subcategory);
CachedAnswer<std::vector<ValueFacet>> cached_spec_value_facets(const PartsDb& db, const std::string& key,
                                                               const PartQuery& f);

// PartsDb::warm_up, then the three counts without a query or filter (the
// lists the page shows at every start and every cleared search, the
// slowest of its questions at about 0.1 to 0.4 s at a million parts) are
// answered once and kept for the library's life. A count that fails is
// left to its first request. Last, the library's derived search data is
// built (install_derived_search), from which its counts and facets are
// answered from then on. Takes a while: start-up runs it in the
// background and the download before the new library replaces the old
// (kept_search.h reads the data from its kept file instead, where one is).
// `progress` is told how far the derived data's build is.
void warm_up_library(const PartsDb& db, const DerivedProgress& progress = {});

}  // namespace qm
