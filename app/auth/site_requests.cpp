/*
 * Makes the three bearer-authenticated calls to the site: looking up the session's user, fetching
 * an API token and announcing a sign-out. Each checks the token with is_sendable_token before
 * site_request puts it in a header. The two lookups return transport errors, refused statuses and
 * unusable answers as failures; the sign-out reports nothing.
 */
#include "app/auth/site_requests.h"

#include "app/common/json_text.h"
#include "app/download/http_client.h"

namespace qm::auth {
namespace {

constexpr std::string_view kSessionPath = "/api/auth/get-session";
constexpr std::string_view kTokenPath = "/api/auth/token";
constexpr std::string_view kSignOutPath = "/api/auth/sign-out";
constexpr std::string_view kNoToken = "no token in /api/auth/token response";

http::Request site_request(std::string method, const std::string& site_base, std::string_view path,
                           std::string_view token) {
  http::Request request;
  request.method = std::move(method);
  request.url = site_base + std::string(path);
  request.headers = {{"Accept", "*/*"}, {"Authorization", "Bearer " + std::string(token)}};
  // A redirect therefore arrives as a plain status outside 200 to 299, so a 302 fails both
  // lookups, and the bearer header is not carried on to another address.
  request.follow_redirects = false;
  return request;
}

}  // namespace

// Accepts bytes 0x20 to 0x7E, so a line break cannot end the header early. The unsigned type
// matters: as negative chars, bytes from 0x80 up would be caught by the wrong comparison. An empty
// token passes.
bool is_sendable_token(std::string_view token) {
  for (unsigned char c : token) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

Result<std::optional<AuthUser>> fetch_session_user(const std::string& site_base, std::string_view token) {
  if (!is_sendable_token(token)) return fail(std::string(kUnsendableToken));
  std::optional<long> refused;
  auto answer = http::fetch(site_request("GET", site_base, kSessionPath, token), [&](const http::Head& head) {
    if (head.status >= 200 && head.status <= 299) return http::Next::proceed;
    refused = head.status;  // the body is not read
    return http::Next::stop;
  });
  if (!answer) return answer.error();
  if (refused) {
    // A refused session is a successful lookup with no user, which callers can tell from an outage
    // such as a 500.
    if (*refused == 401 || *refused == 403) return std::optional<AuthUser>{};
    return fail("session lookup failed: HTTP " + http::status_text(*refused));
  }
  return read_session_answer(answer->body);
}

Result<std::string> request_api_token(const std::string& site_base, std::string_view token) {
  if (!is_sendable_token(token)) return fail(std::string(kUnsendableToken));
  auto answer = http::fetch(site_request("GET", site_base, kTokenPath, token));
  if (!answer) return answer.error();
  const long status = answer->head.status;
  if (status < 200 || status > 299) return fail("token mint failed: HTTP " + http::status_text(status));
  JsonRead read = read_json_document(answer->body, {.keep_big_integers = false});
  if (!read) return fail(std::string(http::kDecodeError));
  const Json& body = read.document().root;
  // Text that is not JSON gave the decode error above; valid JSON of the wrong shape, such as []
  // or {"token": 5}, gives kNoToken.
  if (!body.is_object()) return fail(std::string(kNoToken));
  auto it = body.find("token");
  if (it == body.end() || !it->is_string()) return fail(std::string(kNoToken));
  return it->get<std::string>();
}

void send_sign_out_notice(const std::string& site_base, std::string_view token) {
  if (!is_sendable_token(token)) return;
  // The answer is dropped unread.
  (void)http::stream(site_request("POST", site_base, kSignOutPath, token),
                     [](const http::Head&) { return http::Next::stop; }, {});
}

}  // namespace qm::auth
