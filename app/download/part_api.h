#pragma once

// The requests for one part's data to the parts API server at `api_base`
// (Endpoints::api_base, no trailing slash): the detail of an LCSC catalog part, of a Mouser
// or Digi-Key part by the distributor's part number, and the STEP model
// (fetch_step, declared in step_fetch.h). Each request uses a fresh HTTP
// client, carries no credentials, takes no lock and blocks its caller's
// thread until the answer is in. Status 404 means the server does not know
// the part (nothing, the body unread); another status outside 200-299 fails
// with "<what> fetch failed: HTTP <code> <reason phrase>"; a transport
// failure with the HTTP client's own text, which names the URL. A detail
// answer is read whole, at most limits::kMaxPartDetailBytes: a larger one
// fails with http::too_large_error, never as an empty detail.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/limits.h"
#include "app/common/result.h"
#include "app/download/part_detail.h"

namespace qm {

// A body that is no valid PartDetail.
inline constexpr std::string_view kDetailDecodeFailed = "error decoding response body";
// A detail request whose redirect leads off the server, before the target
// it names: nothing is requested there.
inline constexpr std::string_view kRedirectOffServer = "detail request redirected off the parts API server to ";

// The detail requests follow redirects only on the server at `api_base`
// (another target fails with kRedirectOffServer and its URL), and end
// with http::deadline_error once `deadline` has passed, however slowly the
// answer still trickles in (tests pass a shorter one).
// GET <api base>/detail/<lcsc>.
Result<std::optional<PartDetail>> fetch_detail(const std::string& api_base, std::int64_t lcsc,
                                               std::chrono::milliseconds deadline = limits::kPartDetailDeadline);
// GET <api base>/mouser/detail/<pn as one path segment>.
Result<std::optional<PartDetail>> fetch_mouser_detail(const std::string& api_base, const std::string& pn,
                                                      std::chrono::milliseconds deadline = limits::kPartDetailDeadline);
// GET <api base>/digikey/detail/<pn as one path segment>.
Result<std::optional<PartDetail>> fetch_digikey_detail(const std::string& api_base, const std::string& pn,
                                                       std::chrono::milliseconds deadline = limits::kPartDetailDeadline);

// A distributor part number as one URL path segment: C0 controls, DEL, space,
// " # < > ? ` { } / % \ and every non-ASCII byte as %XX (upper-case hex),
// tab, line feed and carriage return dropped, everything else kept. "." and
// ".." (after the drop) give "": they add no segment.
std::string encode_path_segment(std::string_view pn);

// The decoding of a whole STEP answer body, as fetch_step decodes it while
// it arrives (step_text.h): gunzip (trailer checked), then UTF-8 with
// ill-formed bytes replaced by U+FFFD, the text at most max_bytes. Fails
// with "failed to decompress STEP: " and the decoder's text, or
// "failed to decompress STEP: model too large".
Result<std::string> decode_step_body(std::string_view body,
                                     std::uint64_t max_bytes = limits::kMaxStepModelBytes);

}  // namespace qm
