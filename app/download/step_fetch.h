#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/limits.h"
#include "app/common/result.h"

namespace qm {

// GET <api base>/step/<lcsc>: the part's STEP model as text, nothing when the
// server has none (404), or the failure message. The gzip body is decoded
// as it arrives and never kept whole; `max_model_bytes` caps both the body
// and the text it decodes to. A body over the cap fails with
// http::too_large_error, a text over it with "failed to decompress STEP:
// model too large (more than <limit>)"; a body that does not start as gzip
// fails at its first bytes, the rest unread.
Result<std::optional<std::string>> fetch_step(const std::string& api_base, std::int64_t lcsc,
                                              std::uint64_t max_model_bytes = limits::kMaxStepModelBytes);

}  // namespace qm
