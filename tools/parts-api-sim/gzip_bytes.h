#pragma once

// gzip (RFC 1952) encoding of a whole body in one call: the simulator sends
// its STEP models this way, and the download and command tests use it to
// script compressed answers of their own. Header-only, so a test links it
// without the simulator's sources.

#include <zlib.h>

#include <string>
#include <string_view>

namespace qm::sim {

// One gzip member holding `data`, compressed at zlib's best level, or at
// `level` (0: stored, as long as the data itself).
inline std::string gzip_bytes(std::string_view data, int level = 9) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace qm::sim
