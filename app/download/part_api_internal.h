#pragma once

// What the part-data requests share: one GET with the "fetched" event at the
// response head, 404 as nothing, other failing statuses as messages.

#include <optional>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm::part_api {

struct Get {
  std::string url;
  std::string_view endpoint;  // the "fetched" event's endpoint field, such as "/detail"
  std::string_view failure;   // the text before the status, such as "detail fetch failed: HTTP "
};

// The body of a 2xx answer, nothing for 404 (the body is not read), or the
// failure text. Logs DEBUG "fetched" (endpoint, status, elapsed_ms) when the
// head arrives; the caller logs the failure inside its own span.
Result<std::optional<std::string>> get(const Get& request);

// The api base with the path appended.
std::string api_url(std::string_view path);

}  // namespace qm::part_api
