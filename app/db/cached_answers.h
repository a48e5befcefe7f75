#pragma once

// One library's searches, counts and facets answered from its answer cache
// (PartsDb::answers) when the same request was answered before, else run
// and kept. A library file does not change while it is open, so a kept
// answer is the answer the statement would give again.
//
// The key of an answer is the operation and its whole request, normalised
// only where the operation itself reads the values that way (a query text
// trimmed of White_Space and blank counted as none; for the counts and
// facets an empty filter counted as absent and the counted filter left out
// (without_counted); the sort by its key as the command parsed it; the page
// size and offset as effective_limit and effective_offset gave them). Every
// field is written with its length, so two different requests never share
// an entry. Failures are never kept.
//
// The callers hold the libraries lock (shared) as they do for the uncached
// operations; the answers are shared, read-only values.

#include <memory>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/db/facets.h"
#include "app/db/parts_db.h"
#include "app/db/search.h"

namespace qm {

template <class T>
using CachedAnswer = Result<std::shared_ptr<const T>>;

// search_library, search_library_page and the operations of facets.h.
CachedAnswer<PartRecords> cached_search(const PartsDb& db, const SearchRequest& req, std::optional<SortKey> sort);
CachedAnswer<LibraryPage> cached_search_page(const PartsDb& db, const SearchRequest& req,
                                             std::optional<SortKey> sort);
CachedAnswer<std::vector<CategoryCount>> cached_categories(const PartsDb& db, const FacetFilters& f);
CachedAnswer<std::vector<NameCount>> cached_packages(const PartsDb& db, const FacetFilters& f);
CachedAnswer<std::vector<NameCount>> cached_manufacturers(const PartsDb& db, const FacetFilters& f);
CachedAnswer<std::vector<CategoryFacet>> cached_category_facets(const PartsDb& db, const std::string& category,
                                                                const OptionalText& subcategory);
CachedAnswer<std::vector<ValueFacet>> cached_spec_value_facets(const PartsDb& db, const std::string& key,
                                                               const FacetFilters& f);

// PartsDb::warm_up, then the three counts without a query or filter (the
// lists the page shows at every start and every cleared search, the
// slowest of its questions at about 0.1 to 0.4 s at a million parts) are
// answered once and kept for the library's life. A count that fails is
// left to its first request. Last, the library's derived search data is
// built (install_derived_search), from which its counts and facets are
// answered from then on. Takes a while: start-up runs it in the
// background and the download before the new library replaces the old.
void warm_up_library(const PartsDb& db);

}  // namespace qm
