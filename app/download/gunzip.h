#pragma once

// Decoding of downloaded bodies: a gzip stream (RFC 1952: one member or
// several, one after the other) through zlib, whole or as the body arrives.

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

// Decodes a gzip stream fed in pieces as they arrive, handing the decoded
// bytes to `sink` in pieces of up to 256 KiB; neither the compressed nor the
// decoded bytes are kept. Every member is decoded in turn (each one's CRC-32
// and length checked) into one output, as gzip -d does: bytes after a
// member that begin with the gzip signature are the next member, and must
// be a whole one; bytes that do not are ignored. The input is always treated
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

  // After the last piece: whether every member was decoded whole (a stream
  // cut before a trailer is truncated, so is one cut inside a later
  // member's header; one cut in its first header is bad_header).
  bool finish();

  GunzipFault fault() const { return fault_; }
  // Whether a fault has been found (fault() says which).
  bool failed() const { return failed_; }

 private:
  struct Zlib;
  bool fail(GunzipFault fault);
  // Inflates from the front of `compressed` until it is used up or the
  // member ends (the rest stays in it).
  bool inflate_member(std::string_view& compressed);
  // Starts the next member with `signature`, its first bytes.
  bool start_member(std::string_view signature);

  std::unique_ptr<Zlib> z_;
  std::uint64_t max_bytes_;
  std::function<bool(std::string_view)> sink_;
  std::uint64_t decoded_ = 0;
  std::size_t members_ended_ = 0;
  bool between_members_ = false;  // a member ended; what follows is not read yet
  std::string next_signature_;    // the first bytes after a member, while fewer than two
  bool trailing_ = false;         // the bytes after the last member are no member: ignored
  bool failed_ = false;
  GunzipFault fault_ = GunzipFault::bad_header;
};

// Decodes `compressed` whole, every member, as GunzipStream does (an empty
// input is bad_header).
GunzipResult gunzip(std::string_view compressed, std::size_t max_bytes);

// The decoder text of a fault (kGzip*; too_large has no decoder text and
// gives "").
std::string_view gunzip_fault_text(GunzipFault fault);

}  // namespace qm
