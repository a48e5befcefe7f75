#pragma once

// The library catalog: metadata.json on the parts API server, the list of
// library databases it offers. Owns the catalog's records, their strict
// decoding, the request for them and the comparison of version texts. What
// the page is told about each library (installed, compatible, update) is
// built from these records and the configuration in catalog_answer.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/result.h"

namespace qm {

// One offered library, fields in declaration order.
struct RemoteLibrary {
  std::string key;
  std::optional<std::string> db_id;
  std::optional<std::string> version;
  std::string filename;
  std::string description;  // "" when absent
  std::uint64_t size_bytes = 0;
  double size_mb = 0;
  std::string updated_at;
  std::optional<std::string> schema_version;
  std::optional<std::string> min_client_version;
  std::string download_url;
  std::optional<std::uint64_t> parts_total;
  std::optional<std::uint64_t> devices;
  std::optional<std::uint64_t> components;
  std::optional<std::uint64_t> models;
  std::optional<std::uint64_t> parts_with_cad;
  std::optional<std::uint64_t> parts_basic;
  std::optional<std::uint64_t> parts_preferred;
  std::optional<std::uint64_t> parts_ok;
  std::optional<std::uint64_t> parts_not_found;

  bool operator==(const RemoteLibrary&) const = default;
};

// The whole metadata.json.
struct LibraryMetadata {
  std::vector<RemoteLibrary> databases;
  std::optional<std::string> min_client_version;

  bool operator==(const LibraryMetadata&) const = default;
};

// Decodes metadata.json. Strict: a missing required key, a value of the
// wrong type (null for a required text, a fraction, exponent or negative
// number for a count), a listed key given twice in one object, a byte-order
// mark or anything but whitespace after the object fails. Keys not listed
// are skipped whatever their value. The one failure text is
// "error decoding response body".
Result<LibraryMetadata> decode_metadata(std::string_view body);

// GET <api_base>/metadata.json with a fresh client. The HTTP status plays no
// part: any answer whose body decodes is the catalog. Fails with the HTTP
// client's text ("error sending request for url (URL)", ...) or
// "error decoding response body", followed by ": the catalog answered HTTP
// <code> <phrase>" when the status was not a success. The answer is read
// whole, at most limits::kMaxAnswerBytes (a larger one fails with
// http::too_large_error). Blocks; call it from a worker thread.
Result<LibraryMetadata> fetch_metadata(const std::string& api_base);

// A version text as a list of numbers: cut at every "." (empty pieces
// count), each piece's leading ASCII digits read as an unsigned 64-bit
// number, 0 for a piece without digits or one that overflows.
std::vector<std::uint64_t> parse_version(std::string_view text);

// Whether a is lower than b, comparing piece by piece with missing pieces as
// 0 (so 0.3 equals 0.3.0 and 0.10 is above 0.9).
bool version_lt(std::string_view a, std::string_view b);

// The higher of two optional versions, its own text; a wins a tie.
std::optional<std::string> max_version(const std::optional<std::string>& a, const std::optional<std::string>& b);

// The name the page shows for a library key: a fixed name for the known
// keys, else each "-" or "_" separated piece with its first character
// upper-cased (full Unicode mapping), joined with single spaces.
std::string library_display_name(std::string_view key);

}  // namespace qm
