#pragma once

// Decoding of downloaded bodies: one gzip member (RFC 1952) through zlib, and
// bytes to UTF-8 text with ill-formed sequences replaced.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm {

// Decoder texts, the cause part of a decompression failure.
inline constexpr std::string_view kGzipBadHeader = "invalid gzip header";
inline constexpr std::string_view kGzipCorrupt = "corrupt deflate stream";
inline constexpr std::string_view kGzipBadChecksum = "corrupt gzip stream does not have a matching checksum";
inline constexpr std::string_view kGzipTruncated = "unexpected end of gzip stream";

enum class GunzipFault { BadHeader, Corrupt, BadChecksum, Truncated, TooLarge };

struct GunzipResult {
  bool ok = false;
  std::string data;                            // the decoded bytes when ok
  GunzipFault fault = GunzipFault::BadHeader;  // why not, otherwise
};

// Decodes the first gzip member of `compressed`, checking the CRC-32 and the
// length in its trailer; bytes after the member are ignored. The input is
// always treated as gzip: anything that does not start as a gzip header
// (an empty input included) is BadHeader, a stream cut before its trailer is
// Truncated, and decoded data longer than max_bytes stops with TooLarge.
GunzipResult gunzip(std::string_view compressed, std::size_t max_bytes);

// The decoder text of a fault (kGzip*; TooLarge has no decoder text and
// gives "").
std::string_view gunzip_fault_text(GunzipFault fault);


}  // namespace qm
