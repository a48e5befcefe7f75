#include "app/download/gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

constexpr std::size_t kOutChunk = 256 * 1024;

// zlib's own texts for the faults it reports as Z_DATA_ERROR.
GunzipFault classify(const char* msg) {
  std::string_view m = msg ? msg : "";
  if (m == "incorrect header check" || m == "unknown compression method" || m == "unknown header flags set" ||
      m == "header crc mismatch" || m == "invalid window size")
    return GunzipFault::BadHeader;
  if (m == "incorrect data check" || m == "incorrect length check") return GunzipFault::BadChecksum;
  return GunzipFault::Corrupt;
}

struct Inflater {
  z_stream zs{};
  bool live = false;
  ~Inflater() {
    if (live) inflateEnd(&zs);
  }
};

}  // namespace

GunzipResult gunzip(std::string_view compressed, std::size_t max_bytes) {
  GunzipResult out;
  Inflater inf;
  // 16 + MAX_WBITS: a gzip wrapper and nothing else (no zlib or raw deflate).
  if (inflateInit2(&inf.zs, 16 + MAX_WBITS) != Z_OK) {
    out.fault = GunzipFault::Corrupt;
    return out;
  }
  inf.live = true;
  gz_header header{};
  inflateGetHeader(&inf.zs, &header);  // header.done tells a cut header from a cut body

  const auto* next = reinterpret_cast<const unsigned char*>(compressed.data());
  std::size_t left = compressed.size();
  std::string data;
  for (;;) {
    if (inf.zs.avail_in == 0 && left > 0) {
      auto n = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
      inf.zs.next_in = const_cast<unsigned char*>(next);
      inf.zs.avail_in = n;
      next += n;
      left -= n;
    }
    std::size_t room = std::min(kOutChunk, max_bytes - data.size() + 1);  // +1: to see an overflow
    std::size_t before = data.size();
    data.resize(before + room);
    inf.zs.next_out = reinterpret_cast<unsigned char*>(data.data() + before);
    inf.zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&inf.zs, Z_NO_FLUSH);
    data.resize(before + room - inf.zs.avail_out);
    if (data.size() > max_bytes) {
      out.fault = GunzipFault::TooLarge;
      return out;
    }
    if (rc == Z_STREAM_END) break;
    if (rc == Z_DATA_ERROR) {
      out.fault = classify(inf.zs.msg);
      return out;
    }
    if (rc == Z_MEM_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
      out.fault = GunzipFault::Corrupt;
      return out;
    }
    bool stalled = inf.zs.avail_in == 0 && left == 0 && (rc == Z_BUF_ERROR || inf.zs.avail_out != 0);
    if (stalled) {
      out.fault = header.done == 0 ? GunzipFault::BadHeader : GunzipFault::Truncated;
      return out;
    }
  }
  out.ok = true;
  out.data = std::move(data);
  return out;
}

std::string_view gunzip_fault_text(GunzipFault fault) {
  switch (fault) {
    case GunzipFault::BadHeader:
      return kGzipBadHeader;
    case GunzipFault::Corrupt:
      return kGzipCorrupt;
    case GunzipFault::BadChecksum:
      return kGzipBadChecksum;
    case GunzipFault::Truncated:
      return kGzipTruncated;
    case GunzipFault::TooLarge:
      return "";
  }
  return "";
}


}  // namespace qm
