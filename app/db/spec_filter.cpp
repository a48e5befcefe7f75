// Placeholder until the query filters land.
#include "app/db/spec_filter.h"

namespace qm {

Result<std::vector<SpecFilter>> decode_spec_filters(const Json&) { return std::vector<SpecFilter>{}; }

}  // namespace qm
