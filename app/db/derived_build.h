#pragma once

// The build of a library's derived search data (derived_data.h), in named
// steps: the collations checked, the categories, the parts, their sort
// orders, the spec rows, then the kept word sets (word_start_sets.h) and
// the parts' tokens (token_sequences.h).

#include <optional>

#include "app/common/result.h"
#include "app/db/derived_data.h"

namespace qm {

class PartsDb;

// Reads `db` (after its warm_up, which tells whether the full-text table's
// rowids are the part numbers) into derived data. Nothing when the library
// does not fit it (why, in the log); SQLite's error text when a read fails.
// Each read is one bounded statement on a leased connection, so queries
// run meanwhile. Takes a few seconds at a million parts.
Result<std::optional<DerivedData>> build_derived_data(const PartsDb& db, const DerivedProgress& progress = {});

}  // namespace qm
