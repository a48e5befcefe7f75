// get_part_detail (answered from the detail cache or the parts API) and
// get_part_step (the STEP model, never cached here). Both run as tasks on
// the worker pool; the cache lock is held only for one lookup or one store,
// never while a request waits for the server. The cache is bounded in bytes
// and drops the least recently used details first.

#include "app/commands/detail_commands.h"

#include <memory>
#include <string_view>
#include <utility>

#include "app/common/part_source.h"
#include "app/download/part_api.h"
#include "app/download/part_detail.h"
#include "app/download/step_fetch.h"
#include "app/logging/log.h"

namespace qm {
namespace {

constexpr std::string_view kMouserNeedsPn = "Mouser part detail requires source_pn";
constexpr std::string_view kDigikeyNeedsPn = "Digi-Key part detail requires source_pn";

Result<std::optional<PartDetail>> fetch_for_source(const std::string& api_base, PartSource source, std::int64_t lcsc,
                                                   const std::optional<std::string>& source_pn) {
  bool has_pn = source_pn && !source_pn->empty();
  switch (source) {
    case PartSource::mouser:
      if (!has_pn) return fail(std::string(kMouserNeedsPn));
      return fetch_mouser_detail(api_base, *source_pn);
    case PartSource::digikey:
      if (!has_pn) return fail(std::string(kDigikeyNeedsPn));
      return fetch_digikey_detail(api_base, *source_pn);
    case PartSource::jlc: break;
  }
  return fetch_detail(api_base, lcsc);
}

Result<Json> part_detail(AppState& state, const std::string& api_base, std::int64_t lcsc,
                         const SentPartSource& source, const std::optional<std::string>& source_pn) {
  // The key keeps the source's text as given, so "Mouser:2040" is a key of
  // its own although it is fetched as an LCSC part.
  const std::string key = source.key_text + ":" + std::to_string(lcsc);
  if (auto cached = state.detail_cache.find<PartDetail>(key)) {
    logging::debug(logging::kCommands, "detail cache hit", {logging::text("key", key)});
    // Cached records are immutable; encoding one hands the page its own copy.
    return to_json(*cached);
  }

  auto fetched = fetch_for_source(api_base, source.catalogue, lcsc, source_pn);
  if (!fetched) return fetched.error();
  if (!*fetched) return to_json(PartDetail{});  // unknown to the server: asked again next time

  auto detail = std::make_shared<const PartDetail>(std::move(**fetched));
  // A concurrent miss stored too: the later one stays.
  state.detail_cache.insert(key, detail, part_detail_bytes(*detail));
  return to_json(*detail);
}

Result<Json> part_step(const std::string& api_base, std::int64_t lcsc, const SentPartSource& source) {
  // Distributor parts have no model on the parts API server.
  if (source.catalogue != PartSource::jlc) return Json(nullptr);
  auto step = fetch_step(api_base, lcsc);
  if (!step) return step.error();
  if (!*step) return Json(nullptr);
  return Json(std::move(**step));
}

}  // namespace

Result<Json> get_part_detail(AppState& state, const std::string& api_base, std::int64_t lcsc,
                             const SentPartSource& source, const std::optional<std::string>& source_pn) {
  return part_detail(state, api_base, lcsc, source, source_pn);
}

Result<Json> get_part_step(const std::string& api_base, std::int64_t lcsc, const SentPartSource& source) {
  return part_step(api_base, lcsc, source);
}

}  // namespace qm
