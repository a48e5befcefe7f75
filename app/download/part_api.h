#pragma once

// The requests for one part's data to the parts API server (base address
// qm::endpoints().api_base): the detail of an LCSC catalog part, of a Mouser
// or Digi-Key part by the distributor's part number, and the STEP model
// (fetch_step, declared in step_fetch.h). Each request uses a fresh HTTP
// client, carries no credentials, takes no lock and blocks its caller's
// thread until the answer is in. Status 404 means the server does not know
// the part (nothing, the body unread); another status outside 200-299 fails
// with "<what> fetch failed: HTTP <code> <reason phrase>"; a transport
// failure with the HTTP client's own text, which names the URL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/result.h"
#include "app/download/part_detail.h"

namespace qm {

// A body that is no valid PartDetail.
inline constexpr std::string_view kDetailDecodeFailed = "error decoding response body";
// The decoded STEP text may not exceed this many bytes.
inline constexpr std::size_t kMaxStepBytes = std::size_t{512} << 20;

// GET <api base>/detail/<lcsc>.
Result<std::optional<PartDetail>> fetch_detail(std::int64_t lcsc);
// GET <api base>/mouser/detail/<pn as one path segment>.
Result<std::optional<PartDetail>> fetch_mouser_detail(const std::string& pn);
// GET <api base>/digikey/detail/<pn as one path segment>.
Result<std::optional<PartDetail>> fetch_digikey_detail(const std::string& pn);

// A distributor part number as one URL path segment: C0 controls, DEL, space,
// " # < > ? ` { } / % \ and every non-ASCII byte as %XX (upper-case hex),
// tab, line feed and carriage return dropped, everything else kept. "." and
// ".." (after the drop) give "": they add no segment.
std::string encode_path_segment(std::string_view pn);

// The decoding of a STEP answer body: gunzip (trailer checked, at most
// kMaxStepBytes), then UTF-8 with ill-formed bytes replaced by U+FFFD. Fails
// with "failed to decompress STEP: " and the decoder's text, or
// "failed to decompress STEP: model too large".
Result<std::string> decode_step_body(std::string_view body, std::size_t max_bytes = kMaxStepBytes);

}  // namespace qm
