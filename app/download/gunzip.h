#pragma once

// Decoding of downloaded bodies: one gzip member (RFC 1952) through zlib,
// whole or as the body arrives.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm {

// Decoder texts, the cause part of a decompression failure.
inline constexpr std::string_view kGzipBadHeader = "invalid gzip header";
inline constexpr std::string_view kGzipCorrupt = "corrupt deflate stream";
inline constexpr std::string_view kGzipBadChecksum = "corrupt gzip stream does not have a matching checksum";
inline constexpr std::string_view kGzipTruncated = "unexpected end of gzip stream";

enum class GunzipFault { bad_header, corrupt, bad_checksum, truncated, too_large };

struct GunzipResult {
  bool ok = false;
  std::string data;                             // the decoded bytes when ok
  GunzipFault fault = GunzipFault::bad_header;  // why not, otherwise
};

// Decodes one gzip member fed in pieces as they arrive, handing the decoded
// bytes to `sink` in pieces of up to 256 KiB; neither the compressed nor the
// decoded bytes are kept. The CRC-32 and the length in the trailer are
// checked; bytes after the member are ignored. The input is always treated
// as gzip: input that does not start as a gzip header fails with bad_header
// at its first bytes. Decoded data longer than max_bytes stops with too_large
// before the piece that would pass it reaches the sink, and so does a sink
// that returns false (its own output would pass its cap). Once a fault is
// found, later input is ignored. Not copyable or movable (zlib keeps
// pointers into it).
class GunzipStream {
 public:
  GunzipStream(std::uint64_t max_bytes, std::function<bool(std::string_view)> sink);
  ~GunzipStream();
  GunzipStream(const GunzipStream&) = delete;
  GunzipStream& operator=(const GunzipStream&) = delete;

  // Decodes `compressed`; false once a fault has been found.
  bool feed(std::string_view compressed);

  // After the last piece: whether a whole member was decoded (a stream cut
  // before its trailer is truncated, one cut in its header bad_header).
  bool finish();

  GunzipFault fault() const { return fault_; }

 private:
  struct Zlib;
  bool fail(GunzipFault fault);

  std::unique_ptr<Zlib> z_;
  std::uint64_t max_bytes_;
  std::function<bool(std::string_view)> sink_;
  std::uint64_t decoded_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  GunzipFault fault_ = GunzipFault::bad_header;
};

// Decodes the first gzip member of `compressed` whole, as GunzipStream does
// (an empty input is bad_header).
GunzipResult gunzip(std::string_view compressed, std::size_t max_bytes);

// The decoder text of a fault (kGzip*; too_large has no decoder text and
// gives "").
std::string_view gunzip_fault_text(GunzipFault fault);

}  // namespace qm
