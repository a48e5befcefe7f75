#pragma once

#include <filesystem>
#include <memory>

#include "app/common/result.h"

namespace qm {

class PartsDb;

// Opens one library database read-only and learns its columns. The error is
// the message the page and the log show.
Result<std::shared_ptr<PartsDb>> open_parts_db(const std::filesystem::path& path);

}  // namespace qm
