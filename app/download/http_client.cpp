// HTTP requests over libcurl. Every request gets its own easy handle, so no
// connection, cookie or setting outlives it; TLS uses the system's
// certificate store (libcurl's default CA bundle on Debian) and the proxy
// comes from the usual variables (http_proxy, https_proxy, no_proxy, ...),
// which libcurl reads itself. Failures become the fixed texts the page
// shows; libcurl's own description goes to the DEBUG log only.
#include "app/download/http_client.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "app/common/limits.h"
#include "app/common/text.h"
#include "app/common/url_text.h"
#include "app/download/byte_collector.h"
#include "app/logging/log.h"

namespace qm::http {

namespace {

// Bodies are handed over in chunks of up to this size. libcurl's default of
// 16 KiB means tens of thousands of callbacks for a library download.
constexpr long kReceiveBufferBytes = 512 * 1024;
// reqwest's and browsers' usual limit.
constexpr long kMaxRedirects = 10;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the C callbacks share with stream() for one transfer.
struct Transfer {
  CURL* handle = nullptr;
  const std::function<Next(const Head&)>* on_head = nullptr;
  const std::function<Next(std::string_view)>* on_chunk = nullptr;
  std::vector<std::pair<std::string, std::string>> headers;  // of the latest response
  bool follow_redirects = true;
  bool head_delivered = false;
  bool stopped = false;  // a callback asked to stop: not an error
  bool stalled = false;
  std::optional<std::uint64_t> max_body_bytes;
  bool reads_body = true;  // false for HEAD, whose Content-Length describes no body here
  std::uint64_t received = 0;
  bool too_large = false;
  std::exception_ptr thrown;
  std::chrono::milliseconds stall_timeout{};
  std::chrono::steady_clock::time_point last_activity;
  std::optional<std::chrono::steady_clock::time_point> deadline_at;  // of the whole request
  bool past_deadline = false;
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
};

// "120 s", or "1500 ms" for a time that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

std::string trim(std::string_view s) {
  auto start = s.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return "";
  auto end = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(start, end - start + 1));
}

Head make_head(Transfer& t) {
  Head head;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &head.status);
  head.reason = std::string(reason_phrase(head.status));
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  head.headers = t.headers;
  return head;
}

// Delivers the head once: when the final response's headers have ended, at
// the latest before its first body byte (bodies of followed redirects never
// reach the write callback), or at the end of a transfer without one.
bool deliver_head(Transfer& t) {
  if (t.head_delivered) return true;
  t.head_delivered = true;
  Head head = make_head(t);
  if (t.on_head && *t.on_head && (*t.on_head)(head) == Next::stop) {
    t.stopped = true;
    return false;
  }
  // Checked once the caller wants the body: a 404 or an error status with a
  // huge length is still an answer.
  if (t.reads_body && t.max_body_bytes && head.content_length && *head.content_length > *t.max_body_bytes) {
    t.too_large = true;
    return false;
  }
  return true;
}

bool has_header(const Transfer& t, std::string_view name) {
  for (const auto& [n, v] : t.headers) {
    if (g_ascii_strcasecmp(n.c_str(), std::string(name).c_str()) == 0) return true;
  }
  return false;
}

// A response that libcurl answers itself (1xx) or follows (a redirect with
// a Location) is not the one the caller waits for.
bool is_final_response(const Transfer& t, long status, bool follow_redirects) {
  if (status >= 100 && status < 200) return false;
  const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  return !(follow_redirects && redirect && has_header(t, "Location"));
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    t.headers.clear();  // a new response (after a redirect or a 1xx)
  } else if (trim(line).empty()) {
    // The end of one response's headers.
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (is_final_response(t, status, t.follow_redirects)) {
      try {
        if (!deliver_head(t)) return 0;
      } catch (...) {
        t.thrown = std::current_exception();
        return 0;
      }
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return n;
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    if (!deliver_head(t)) return 0;
    if (t.max_body_bytes && n > *t.max_body_bytes - t.received) {
      t.too_large = true;
      return 0;
    }
    t.received += n;
    if (t.on_chunk && *t.on_chunk && (*t.on_chunk)(std::string_view(data, n)) == Next::stop) {
      t.stopped = true;
      return 0;
    }
  } catch (...) {
    // Never unwind through libcurl; rethrown once perform has returned.
    t.thrown = std::current_exception();
    return 0;
  }
  return n;
}

// Called by libcurl at least once a second while the transfer runs, also
// while it waits for the server; ends the transfer once nothing has moved
// for the stall limit, or once the whole request is past its deadline.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& t = *static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (t.deadline_at && now >= *t.deadline_at) {
    t.past_deadline = true;
    return 1;
  }
  if (down != t.last_down || up != t.last_up) {
    t.last_down = down;
    t.last_up = up;
    t.last_activity = now;
    return 0;
  }
  if (now - t.last_activity >= t.stall_timeout) {
    t.stalled = true;
    return 1;
  }
  return 0;
}

// The absolute URL `location` names, read relative to `base` as a browser
// would; none when libcurl's URL parser refuses either.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out = text;
  curl_free(text);
  return out;
}

std::optional<std::string> location_of(const Head& head) {
  const bool redirect =
      head.status == 301 || head.status == 302 || head.status == 303 || head.status == 307 || head.status == 308;
  if (!redirect) return std::nullopt;
  for (const auto& [name, value] : head.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Location") == 0) return value;
  }
  return std::nullopt;
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The moment the request must be over, counted from now.
Deadline deadline_of(const Request& request) {
  if (!request.deadline) return std::nullopt;
  return std::chrono::steady_clock::now() + *request.deadline;
}

Status stream_once(const Request& request, const Deadline& deadline_at, const std::function<Next(const Head&)>& on_head,
                   const std::function<Next(std::string_view chunk)>& on_chunk);

// Follows redirects one hop at a time, so that check_redirect sees every
// target before anything is sent to it. A redirect's own body is never read.
// The hops share the request's one deadline.
Status stream_checking_hops(const Request& request, const std::function<Next(const Head&)>& on_head,
                            const std::function<Next(std::string_view chunk)>& on_chunk) {
  Request hop = request;
  hop.follow_redirects = false;
  const Deadline deadline_at = deadline_of(request);
  for (long hops = 0;; ++hops) {
    std::optional<std::string> next;
    bool unreadable_location = false;
    Status answered = stream_once(
        hop, deadline_at,
        [&](const Head& head) {
          if (auto location = location_of(head)) {
            next = resolve_location(hop.url, *location);
            unreadable_location = !next;
            return Next::stop;
          }
          return on_head ? on_head(head) : Next::proceed;
        },
        on_chunk);
    if (!answered) return answered;
    if (unreadable_location || (next && hops == kMaxRedirects)) return fail(redirect_error(request.url));
    if (!next) return answered;
    if (auto refused = request.check_redirect(*next)) return fail(std::move(*refused));
    hop.url = std::move(*next);
  }
}

}  // namespace

std::string send_error(const std::string& url) { return "error sending request for url (" + url_for_display(url) + ")"; }

std::string redirect_error(const std::string& url) {
  return "error following redirect for url (" + url_for_display(url) + ")";
}

std::string stall_error(const std::string& url, std::chrono::milliseconds stall_timeout) {
  return "no data received for " + duration_text(stall_timeout) + " from url (" + url_for_display(url) + ")";
}

std::string deadline_error(const std::string& url, std::chrono::milliseconds deadline) {
  return "no complete answer within " + duration_text(deadline) + " from url (" + url_for_display(url) + ")";
}

std::string too_large_error(const std::string& url, std::uint64_t max_body_bytes) {
  return "answer larger than the " + byte_size_text(max_body_bytes) + " limit from url (" + url_for_display(url) + ")";
}

Status stream(const Request& request, const std::function<Next(const Head&)>& on_head,
              const std::function<Next(std::string_view chunk)>& on_chunk) {
  if (request.follow_redirects && request.check_redirect) return stream_checking_hops(request, on_head, on_chunk);
  return stream_once(request, deadline_of(request), on_head, on_chunk);
}

namespace {

// A list of header lines libcurl sends, owned.
Result<CurlList> header_list_for(const Request& request) {
  CurlList list;
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    list.release();
    list.reset(grown);
    return true;
  };
  for (const auto& [name, value] : request.headers) {
    if (!add(name + ": " + value)) return fail(std::string(kBuilderError));
  }
  // No "Expect: 100-continue" round trip before a larger body.
  if (!request.body.empty() && !add("Expect:")) return fail(std::string(kBuilderError));
  return list;
}

// Sets the handle up for `request`, its callbacks reporting to `t`. False
// when libcurl refuses an option.
bool set_options(CURL* h, const Request& request, Transfer& t, curl_slist* headers) {
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects));
  set(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes));
  set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count())));
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &t));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_data));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &t));
  set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress));
  set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t));
  set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
  if (headers) set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers));
  if (request.method == "POST") {
    set(curl_easy_setopt(h, CURLOPT_POST, 1L));
  } else if (request.method == "HEAD") {
    set(curl_easy_setopt(h, CURLOPT_NOBODY, 1L));
  } else if (request.method != "GET") {
    set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
  }
  if (request.method == "POST" || !request.body.empty()) {
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
    set(curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body.c_str()));
  }
  return ok;
}

// The failure of a transfer that libcurl ended with `code` (no callback
// stopped it) as the caller sees it. libcurl's own description (`detail`)
// goes to the DEBUG log only.
Error failure_of(CURLcode code, const Transfer& t, const Request& request, const char* detail) {
  logging::debug(logging::kDownload, "request failed",
                 {logging::text("url", url_for_display(request.url)), logging::display("code", static_cast<int>(code)),
                  logging::text("detail", detail[0] ? detail : curl_easy_strerror(code))});

  if (t.past_deadline) return fail(deadline_error(request.url, *request.deadline));
  if (t.stalled) return fail(stall_error(request.url, request.stall_timeout));
  long redirects = 0;
  curl_easy_getinfo(t.handle, CURLINFO_REDIRECT_COUNT, &redirects);
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
      return fail(redirect_error(request.url));
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      if (redirects > 0) return fail(redirect_error(request.url));
      return fail(std::string(kBuilderError));
    case CURLE_FAILED_INIT:
      return fail(std::string(kBuilderError));
    default:
      break;
  }
  // Once the body has begun, a failure is one of reading it.
  if (t.head_delivered) return fail(std::string(kDecodeError), ErrorKind::cut_short);
  return fail(send_error(request.url));
}

Status stream_once(const Request& request, const Deadline& deadline_at, const std::function<Next(const Head&)>& on_head,
                   const std::function<Next(std::string_view chunk)>& on_chunk) {
  init_curl_once();
  CurlEasy handle(curl_easy_init());
  if (!handle) return fail(std::string(kBuilderError));

  Transfer t;
  t.handle = handle.get();
  t.on_head = &on_head;
  t.on_chunk = &on_chunk;
  t.stall_timeout = request.stall_timeout;
  t.deadline_at = deadline_at;
  t.follow_redirects = request.follow_redirects;
  t.max_body_bytes = request.max_body_bytes;
  t.reads_body = request.method != "HEAD";
  t.last_activity = std::chrono::steady_clock::now();

  auto headers = header_list_for(request);
  if (!headers) return headers.error();
  if (!set_options(t.handle, request, t, headers->get())) return fail(std::string(kBuilderError));
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(t.handle, CURLOPT_ERRORBUFFER, detail);

  const CURLcode code = curl_easy_perform(t.handle);
  if (t.thrown) std::rethrow_exception(t.thrown);
  if (t.too_large) return fail(too_large_error(request.url, *request.max_body_bytes), ErrorKind::too_large);
  if (code == CURLE_OK) {
    deliver_head(t);  // a response without body
    return ok_status();
  }
  if (t.stopped) return ok_status();
  return failure_of(code, t, request, detail);
}

}  // namespace

Result<Response> fetch(const Request& request, const std::function<Next(const Head&)>& on_head) {
  if (!request.max_body_bytes) {
    Request capped = request;
    capped.max_body_bytes = limits::kMaxAnswerBytes;
    return fetch(capped, on_head);
  }
  const std::uint64_t cap = *request.max_body_bytes;
  Response response;
  std::optional<ByteCollector> body;
  auto status = stream(
      request,
      [&](const Head& head) {
        response.head = head;
        if (on_head && on_head(head) == Next::stop) return Next::stop;
        body.emplace(std::min(head.content_length.value_or(cap), cap));
        return Next::proceed;
      },
      [&](std::string_view chunk) {
        body->append(chunk);
        return Next::proceed;
      });
  if (!status) return status.error();
  if (body) response.body = body->take();
  return response;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_text(long status) {
  std::string_view phrase = reason_phrase(status);
  return std::to_string(status) + " " + (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

}  // namespace qm::http
