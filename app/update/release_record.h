#pragma once

// The release server's record of the newest release (GET
// <release base>/releases/latest.json):
//
//   {"version": "0.4.0", "notes": "...", "pub_date": "2026-12-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "<base64 of the .minisig file>"}}}
//
// version and platforms are required; notes and pub_date may be absent or
// null. Other platforms' entries are passed over, unknown keys are allowed
// whatever they hold.

#include <optional>
#include <string>
#include <string_view>

#include "app/common/json.h"
#include "app/common/result.h"

namespace qm::update {

struct ReleaseRecord {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // of this platform's package
  std::string signature;  // the .minisig file's text (decoded from base64)
  Json raw;               // the record as received
};

// "1", "0.4.0": dotted runs of digits, nothing else.
bool is_dotted_version(std::string_view text);

// This build's key in "platforms": "linux-x86_64".
std::string platform_key();

// Decodes the record strictly: a byte-order mark, a key above given twice in
// its own object (keys repeated inside skipped values do not count), trailing
// text, a wrong type, a version that is not dotted numbers, a missing entry
// for `platform` or a signature that is not base64 fail with
// "invalid release record: <reason>".
Result<ReleaseRecord> parse_release_record(std::string_view text, const std::string& platform);

}  // namespace qm::update
