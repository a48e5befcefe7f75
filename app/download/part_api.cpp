#include "app/download/part_api.h"

#include <chrono>

#include "app/common/endpoints.h"
#include "app/common/utf8.h"
#include "app/download/gunzip.h"
#include "app/download/http_client.h"
#include "app/download/part_api_internal.h"
#include "app/logging/log.h"

namespace qm {
namespace part_api {

std::string api_url(std::string_view path) { return endpoints().api_base + std::string(path); }

Result<std::optional<std::string>> get(const Get& request) {
  const logging::Stopwatch stopwatch;
  http::Request req;
  req.url = request.url;  // a plain GET: no credentials, no header of ours

  long status = 0;
  std::string reason;
  std::string body;
  auto on_head = [&](const http::Head& head) {
    logging::debug(logging::kDownload, "fetched",
                   {logging::text("endpoint", std::string(request.endpoint)),
                    logging::display("status", head.status),
                    logging::display("elapsed_ms", stopwatch.elapsed_ms())});
    status = head.status;
    reason = head.reason;
    // Only a success body is of use; 404 and failures end the transfer here.
    return status >= 200 && status <= 299 ? http::Next::Continue : http::Next::Stop;
  };
  auto on_chunk = [&](std::string_view chunk) {
    body.append(chunk);
    return http::Next::Continue;
  };
  auto sent = http::stream(req, on_head, on_chunk);
  if (!sent) return Error{sent.error()};
  if (status == 404) return std::optional<std::string>{};
  if (status >= 200 && status <= 299) return std::optional<std::string>{std::move(body)};
  if (reason.empty()) reason = std::string(http::reason_phrase(status));
  if (reason.empty()) reason = "<unknown status code>";
  return fail(std::string(request.failure) + std::to_string(status) + " " + reason);
}

}  // namespace part_api

namespace {

Result<std::optional<PartDetail>> fetch_detail_at(const part_api::Get& request) {
  auto body = part_api::get(request);
  if (!body) return Error{body.error()};
  if (!*body) return std::optional<PartDetail>{};
  auto detail = decode_part_detail(**body);
  if (!detail) {
    logging::debug(logging::kDownload, "undecodable detail body", {logging::display("cause", detail.error())});
    return fail(std::string(kDetailDecodeFailed));
  }
  return std::optional<PartDetail>{std::move(*detail)};
}

}  // namespace

std::string encode_path_segment(std::string_view pn) {
  std::string kept;
  kept.reserve(pn.size());
  for (char c : pn)
    if (c != '\t' && c != '\n' && c != '\r') kept.push_back(c);
  if (kept == "." || kept == "..") return "";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(kept.size() * 3);
  for (char ch : kept) {
    auto c = static_cast<unsigned char>(ch);
    bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' ||
                  c == '{' || c == '}' || c == '/' || c == '%' || c == '\\';
    if (escape) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

Result<std::optional<PartDetail>> fetch_detail(std::int64_t lcsc) {
  logging::Span span("fetch_detail", {logging::display("lcsc", lcsc)});
  return logging::logged(logging::kDownload, fetch_detail_at(
      {part_api::api_url("/detail/" + std::to_string(lcsc)), "/detail", "detail fetch failed: HTTP "}));
}

Result<std::optional<PartDetail>> fetch_mouser_detail(const std::string& pn) {
  logging::Span span("fetch_mouser_detail", {logging::text("pn", pn)});
  return logging::logged(logging::kDownload, fetch_detail_at({part_api::api_url("/mouser/detail/" + encode_path_segment(pn)), "/mouser/detail",
                                 "mouser detail fetch failed: HTTP "}));
}

Result<std::optional<PartDetail>> fetch_digikey_detail(const std::string& pn) {
  logging::Span span("fetch_digikey_detail", {logging::text("pn", pn)});
  return logging::logged(logging::kDownload, fetch_detail_at({part_api::api_url("/digikey/detail/" + encode_path_segment(pn)),
                                 "/digikey/detail", "digikey detail fetch failed: HTTP "}));
}

Result<std::string> decode_step_body(std::string_view body, std::size_t max_bytes) {
  auto decoded = gunzip(body, max_bytes);
  if (!decoded.ok) {
    if (decoded.fault == GunzipFault::TooLarge) return fail("failed to decompress STEP: model too large");
    return fail("failed to decompress STEP: " + std::string(gunzip_fault_text(decoded.fault)));
  }
  return utf8::to_text_lossy(std::move(decoded.data));
}

}  // namespace qm
