#include "app/download/step_fetch.h"

// The STEP model request. The server always sends the model gzipped; the
// body is decoded whatever its headers say (the client asks for no content
// encoding and undoes none).

#include "app/download/part_api.h"
#include "app/download/part_api_internal.h"
#include "app/logging/log.h"

namespace qm {
namespace {

Result<std::optional<std::string>> fetch_step_unlogged(std::int64_t lcsc) {
  auto body = part_api::get(
      {part_api::api_url("/step/" + std::to_string(lcsc)), "/step", "step fetch failed: HTTP "});
  if (!body) return Error{body.error()};
  if (!*body) return std::optional<std::string>{};
  auto text = decode_step_body(**body);
  if (!text) return Error{text.error()};
  return std::optional<std::string>{std::move(*text)};
}

}  // namespace

Result<std::optional<std::string>> fetch_step(std::int64_t lcsc) {
  logging::Span span("fetch_step", {logging::display("lcsc", lcsc)});
  return logging::logged(logging::kDownload, fetch_step_unlogged(lcsc));
}

}  // namespace qm
