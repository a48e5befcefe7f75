#include "app/download/step_fetch.h"

// The STEP model request. The server always sends the model gzipped; the
// body is decoded whatever its headers say (the client asks for no content
// encoding and undoes none).

#include "app/common/text.h"
#include "app/download/part_api.h"
#include "app/download/part_api_internal.h"
#include "app/download/step_text.h"
#include "app/logging/log.h"

namespace qm {
namespace {

Result<std::optional<std::string>> fetch_step_unlogged(const std::string& api_base, std::int64_t lcsc,
                                                       std::uint64_t max_model_bytes) {
  StepTextDecoder decoder(max_model_bytes);
  auto answered = part_api::get_streamed(
      {part_api::api_url(api_base, "/step/" + std::to_string(lcsc)), "/step", "step fetch failed: HTTP ", max_model_bytes},
      [&](std::string_view chunk) { return decoder.feed(chunk) ? http::Next::proceed : http::Next::stop; });
  if (!answered) return answered.error();
  if (!*answered) return std::optional<std::string>{};
  auto text = decoder.finish();
  if (!text) {
    if (decoder.too_large())
      return fail(std::string(kStepTooLarge) + " (more than " + byte_size_text(max_model_bytes) + ")");
    return text.error();
  }
  return std::optional<std::string>{std::move(*text)};
}

}  // namespace

Result<std::optional<std::string>> fetch_step(const std::string& api_base, std::int64_t lcsc,
                                              std::uint64_t max_model_bytes) {
  logging::Span span("fetch_step", {logging::display("lcsc", lcsc)});
  return logging::logged(logging::kDownload, fetch_step_unlogged(api_base, lcsc, max_model_bytes));
}

}  // namespace qm
