// Placeholder until library databases land.
#include "app/db/open_parts_db.h"

namespace qm {

Result<std::shared_ptr<PartsDb>> open_parts_db(const std::filesystem::path&) {
  return fail("library databases are not available in this build");
}

}  // namespace qm
