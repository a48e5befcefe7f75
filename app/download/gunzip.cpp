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

std::string utf8_lossy(std::string bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Valid input is returned as it is; a copy starts at the first fault.
  std::string out;
  bool copying = false;  // out holds everything before i once a fault was met
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      if (copying) out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b == 0xE0) {
      need = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      need = 2;
    } else if (b == 0xED) {
      need = 2, hi = 0x9F;
    } else if (b == 0xF0) {
      need = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      need = 3;
    } else if (b == 0xF4) {
      need = 3, hi = 0x8F;
    }
    std::size_t j = i + 1;
    bool good = need > 0;
    for (std::size_t k = 0; good && k < need; ++k, ++j) {
      unsigned char c = j < n ? s[j] : 0;
      unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
      if (j >= n || c < l || c > h) good = false;
      if (!good) break;
    }
    if (good) {
      if (copying) out.append(bytes, i, j - i);
    } else {
      if (!copying) {
        out.reserve(n + 16);
        out.assign(bytes, 0, i);
        copying = true;
      }
      out += "\xEF\xBF\xBD";
      if (j == i) j = i + 1;
    }
    i = j;
  }
  return copying ? out : std::move(bytes);
}

}  // namespace qm
