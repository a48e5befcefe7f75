#pragma once

// What the part-data requests share: one GET with the "fetched" event at the
// response head, 404 as nothing, other failing statuses as messages, and the
// cap on the answer's body.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/result.h"
#include "app/download/http_client.h"

namespace qm::part_api {

struct Get {
  std::string url;
  std::string_view endpoint;  // the "fetched" event's endpoint field, such as "/detail"
  std::string_view failure;   // the text before the status, such as "detail fetch failed: HTTP "
  std::optional<std::uint64_t> max_body_bytes;  // the answer's cap; none: the request's default
  std::optional<std::chrono::milliseconds> deadline;  // of the whole request; none: no such limit
  // Shown each redirect target before it is requested (http::Request's);
  // none: redirects are followed wherever they lead.
  std::function<std::optional<std::string>(const std::string& next_url)> check_redirect;
};

// The body of a 2xx answer, read whole (at most max_body_bytes), nothing for
// 404 (the body is not read), or the failure text. Logs DEBUG "fetched"
// (endpoint, status, elapsed_ms) when the head arrives; the caller logs the
// failure inside its own span.
Result<std::optional<std::string>> get(const Get& request);

// As get, handing the body of a 2xx answer to `on_chunk` as it arrives
// instead of keeping it: true once it has all been handed over (or
// on_chunk stopped it), false for 404.
Result<bool> get_streamed(const Get& request, const std::function<http::Next(std::string_view)>& on_chunk);

// The API base address with the path appended.
std::string api_url(const std::string& api_base, std::string_view path);

}  // namespace qm::part_api
