#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/result.h"

// HTTP GET/POST over libcurl: a fresh handle per request, TLS with the
// system's certificates, the usual proxy variables. Failures carry the texts
// the page shows ("error sending request for url (URL)", ...).
namespace qm::http {

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool follow_redirects = true;
  // When set (with follow_redirects), each redirect target is shown to this
  // before it is requested: the absolute URL the Location names, resolved
  // against the URL that answered. A message refuses the hop and is the
  // request's failure; none lets it be followed. Without it libcurl follows
  // redirects itself, checking only their scheme. Meant for GET: the hops
  // keep the method and body.
  std::function<std::optional<std::string>(const std::string& next_url)> check_redirect;
  // Liveness limits. A connection not made within connect_timeout, or a
  // transfer during which no byte moves for stall_timeout (waiting for the
  // answer included), fails with a message. A slow transfer that keeps
  // moving is never cut; there is no limit on the whole request.
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds stall_timeout{120'000};
  // The longest the whole request may take, redirects included, from the
  // call to the body's last byte: past it the transfer fails with
  // deadline_error(url, deadline), however steadily bytes still arrive.
  // None: no such limit (a library download takes as long as it takes).
  std::optional<std::chrono::milliseconds> deadline;
  // The most body bytes this request takes, or no limit. Once the caller
  // has accepted the head, an answer whose Content-Length is larger is
  // refused before any body byte is read; a body without one (chunked, or
  // read until the connection closes) ends at the chunk that would pass the
  // cap, which the caller never sees. Either fails with
  // too_large_error(url, max_body_bytes). fetch() takes
  // limits::kMaxAnswerBytes when this names none.
  std::optional<std::uint64_t> max_body_bytes;
};

struct Head {
  long status = 0;
  std::string reason;  // the standard reason phrase of status
  std::optional<std::uint64_t> content_length;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Response {
  Head head;
  std::string body;
};

// What a streaming caller does after seeing the head or a chunk.
enum class Next { proceed, stop };

// Sends the request and hands over the head once the final response's
// headers have arrived (redirects are followed first when asked; 1xx answers
// are skipped), then the body chunk by chunk, in chunks of up to 512 KiB.
// Returning Next::stop from either callback ends the transfer without
// error. Any status is an answer, not a failure. Failures:
//   - no answer (connect, TLS, the connection dropped before the head):
//     send_error(url);
//   - a redirect that cannot be followed (a loop, another scheme):
//     redirect_error(url);
//   - a redirect target that request.check_redirect refuses: its message;
//   - a URL libcurl refuses, a set-up failure: kBuilderError;
//   - the body breaks off after the head: kDecodeError, of kind cut_short;
//   - nothing moved for stall_timeout: stall_error(url, stall_timeout);
//   - the request ran past request.deadline: deadline_error(url, deadline);
//   - the body is larger than request.max_body_bytes:
//     too_large_error(url, max_body_bytes), of kind too_large.
// Exceptions thrown by a callback pass through. Blocks the calling thread.
Status stream(const Request& request, const std::function<Next(const Head&)>& on_head,
              const std::function<Next(std::string_view chunk)>& on_chunk);

// Sends the request and reads the whole body into memory, at most
// request.max_body_bytes (limits::kMaxAnswerBytes when the request names
// none), failing as stream() does. `on_head`, when given, sees the head
// first; Next::stop there leaves the body unread and answers the head with
// an empty body. The body's memory stays near its size: it is collected in
// blocks (byte_collector.h), never in a string that copies itself as it grows.
Result<Response> fetch(const Request& request, const std::function<Next(const Head&)>& on_head = {});

// "Not Found" for 404 and so on; "" for a status without a standard phrase.
std::string_view reason_phrase(long status);

// The status as messages show it: "404 Not Found", or "599 <unknown status
// code>" for a status without a standard phrase.
std::string status_text(long status);

// Failure texts.
inline constexpr std::string_view kBuilderError = "builder error";
inline constexpr std::string_view kDecodeError = "error decoding response body";
std::string send_error(const std::string& url);      // "error sending request for url (URL)"
std::string redirect_error(const std::string& url);  // "error following redirect for url (URL)"
std::string stall_error(const std::string& url, std::chrono::milliseconds stall_timeout);
// "no complete answer within 120 s from url (URL)"
std::string deadline_error(const std::string& url, std::chrono::milliseconds deadline);
// "answer larger than the 8 MiB limit from url (URL)"
std::string too_large_error(const std::string& url, std::uint64_t max_body_bytes);

}  // namespace qm::http
