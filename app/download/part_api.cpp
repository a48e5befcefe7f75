/*
 * Asks the parts API server for the details of a single part and turns the answer into a record.
 * The public detail functions build a URL and its texts, and fetch_detail_at adds the size cap,
 * deadline and redirect rule before part_api::get sends the request. A HeadCheck judges the status
 * for both the buffered and the streamed GET. Results have three outcomes throughout: a value, an
 * empty or false result for 404, and an error for the rest. Path encoding and the decoding of STEP
 * bodies are separate helpers.
 */
#include "app/download/part_api.h"

#include <chrono>

#include "app/common/limits.h"
#include "app/common/url_text.h"
#include "app/download/http_client.h"
#include "app/download/part_api_internal.h"
#include "app/download/step_text.h"
#include "app/logging/log.h"

namespace qm {
namespace part_api {

// Joins the two as they are, so the path has to bring its leading slash and the base must not end
// in one.
std::string api_url(const std::string& api_base, std::string_view path) { return api_base + std::string(path); }

namespace {

// The head of an answer: logged as "fetched" for every status, then only a
// success body is read; 404 and failures end the transfer there.
class HeadCheck {
 public:
  // Keeps a reference to the request, which must outlive this object. Build a new one for each
  // request, since it holds that answer's status and timing.
  explicit HeadCheck(const Get& request) : request_(request) {}

  http::Next operator()(const http::Head& head) {
    logging::debug(logging::kDownload, "fetched",
                   {logging::text("endpoint", std::string(request_.endpoint)),
                    logging::display("status", head.status),
                    logging::display("elapsed_ms", stopwatch_.elapsed_ms())});
    // Has to be stored before succeeded() is asked, which reads it.
    status_ = head.status;
    return succeeded() ? http::Next::proceed : http::Next::stop;
  }

  bool succeeded() const { return status_ >= 200 && status_ <= 299; }

  // True for a success, false for 404, else the status message.
  Result<bool> outcome() const {
    // Status 0, when no head ever arrived, falls through to the failure. A 429 gives, for example,
    // "detail fetch failed: HTTP 429 Too Many Requests".
    if (status_ == 404) return false;
    if (succeeded()) return true;
    return fail(std::string(request_.failure) + http::status_text(status_));
  }

 private:
  const Get& request_;
  const logging::Stopwatch stopwatch_;
  long status_ = 0;
};

// A plain GET: no credentials, no header of ours.
http::Request request_for(const Get& request) {
  http::Request req;
  req.url = request.url;
  req.max_body_bytes = request.max_body_bytes;
  req.deadline = request.deadline;
  req.check_redirect = request.check_redirect;
  return req;
}

}  // namespace

// The outer Result carries transport and status failures; an empty optional inside a success means
// the server answered 404.
Result<std::optional<std::string>> get(const Get& request) {
  HeadCheck head(request);
  // The lambda refers to this head, so the status is stored where outcome() reads it. A copied
  // HeadCheck would leave status_ at 0 here.
  auto answer = http::fetch(request_for(request), [&](const http::Head& h) { return head(h); });
  if (!answer) return answer.error();
  auto outcome = head.outcome();
  if (!outcome) return outcome.error();
  if (!*outcome) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(answer->body)};
}

// Chunks reach the callback before the result is known, so a transfer that breaks midway has
// already delivered some. The caller must not use them until this returns true.
Result<bool> get_streamed(const Get& request, const std::function<http::Next(std::string_view)>& on_chunk) {
  HeadCheck head(request);
  auto sent = http::stream(request_for(request), [&](const http::Head& h) { return head(h); }, on_chunk);
  if (!sent) return sent.error();
  return head.outcome();
}

}  // namespace part_api

namespace {

// A detail request to `api_base`: capped, within `deadline`, and refused
// when a redirect would take it off the server (another host's answer is no
// record of this part).
Result<std::optional<PartDetail>> fetch_detail_at(const std::string& api_base, part_api::Get request,
                                                  std::chrono::milliseconds deadline) {
  request.max_body_bytes = limits::kMaxPartDetailBytes;
  request.deadline = deadline;
  // No value lets the redirect go on, a text refuses it and becomes the reason. Capturing api_base
  // by reference works because the request is used up within this call.
  request.check_redirect = [&api_base](const std::string& next) -> std::optional<std::string> {
    if (is_on_server(api_base, next)) return std::nullopt;
    return std::string(kRedirectOffServer) + url_for_display(next);
  };
  auto body = part_api::get(request);
  if (!body) return body.error();
  if (!*body) return std::optional<PartDetail>{};
  auto detail = decode_part_detail(**body);
  if (!detail) {
    // The decoder's own cause goes to the log only; the caller gets one fixed text.
    logging::debug(logging::kDownload, "undecodable detail body", {logging::display("cause", detail.error().message)});
    return fail(std::string(kDetailDecodeFailed));
  }
  return std::optional<PartDetail>{std::move(*detail)};
}

}  // namespace

// Makes a part number fit into one path segment, so "A/B 1" becomes "A%2FB%201".
std::string encode_path_segment(std::string_view pn) {
  std::string kept;
  kept.reserve(pn.size());
  for (char c : pn)
    if (c != '\t' && c != '\n' && c != '\r') kept.push_back(c);
  // Tested after tabs and line breaks are dropped, since those could hide the dots. URL handling
  // resolves dot segments, so ".." would climb out of the detail path.
  if (kept == "." || kept == "..") return "";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(kept.size() * 3);
  for (char ch : kept) {
    // Where char is signed, bytes from 0x80 up would be negative, miss the range test and index
    // kHex out of bounds.
    auto c = static_cast<unsigned char>(ch);
    // Escaping the percent sign keeps a part number that already contains "%2F" from being read as
    // a slash.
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

Result<std::optional<PartDetail>> fetch_detail(const std::string& api_base, std::int64_t lcsc,
                                               std::chrono::milliseconds deadline) {
  // The span lives until the function returns, so it covers the request and the logging of its
  // result.
  logging::Span span("fetch_detail", {logging::display("lcsc", lcsc)});
  return logging::logged(
      logging::kDownload,
      fetch_detail_at(api_base,
                      {part_api::api_url(api_base, "/detail/" + std::to_string(lcsc)), "/detail", "detail fetch failed: HTTP "},
                      deadline));
}

Result<std::optional<PartDetail>> fetch_mouser_detail(const std::string& api_base, const std::string& pn,
                                                      std::chrono::milliseconds deadline) {
  logging::Span span("fetch_mouser_detail", {logging::text("pn", pn)});
  // The URL holds the encoded part number, while the endpoint given for the log stays the bare
  // path and the span keeps the number as it was passed in.
  return logging::logged(logging::kDownload,
                         fetch_detail_at(api_base,
                                         {part_api::api_url(api_base, "/mouser/detail/" + encode_path_segment(pn)),
                                          "/mouser/detail", "mouser detail fetch failed: HTTP "},
                                         deadline));
}

Result<std::optional<PartDetail>> fetch_digikey_detail(const std::string& api_base, const std::string& pn,
                                                       std::chrono::milliseconds deadline) {
  logging::Span span("fetch_digikey_detail", {logging::text("pn", pn)});
  return logging::logged(logging::kDownload,
                         fetch_detail_at(api_base,
                                         {part_api::api_url(api_base, "/digikey/detail/" + encode_path_segment(pn)),
                                          "/digikey/detail", "digikey detail fetch failed: HTTP "},
                                         deadline));
}

// Feeds a body already in memory to the decoder as a single piece. Failures come out of finish(),
// which must follow the feed.
Result<std::string> decode_step_body(std::string_view body, std::uint64_t max_bytes) {
  StepTextDecoder decoder(max_bytes);
  decoder.feed(body);
  return decoder.finish();
}

}  // namespace qm
