#include "app/download/gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "app/download/byte_collector.h"

namespace qm {
namespace {

constexpr std::size_t kOutChunk = 256 * 1024;
// zlib counts input in 32-bit units.
constexpr std::size_t kMaxInChunk = std::size_t{1} << 30;

// zlib's own texts for the faults it reports as Z_DATA_ERROR.
GunzipFault classify(const char* msg) {
  std::string_view m = msg ? msg : "";
  if (m == "incorrect header check" || m == "unknown compression method" || m == "unknown header flags set" ||
      m == "header crc mismatch" || m == "invalid window size")
    return GunzipFault::bad_header;
  if (m == "incorrect data check" || m == "incorrect length check") return GunzipFault::bad_checksum;
  return GunzipFault::corrupt;
}

}  // namespace

struct GunzipStream::Zlib {
  z_stream zs{};
  gz_header header{};  // header.done tells a cut header from a cut body
  bool live = false;
  std::string out = std::string(kOutChunk, '\0');
  ~Zlib() {
    if (live) inflateEnd(&zs);
  }
};

GunzipStream::GunzipStream(std::uint64_t max_bytes, std::function<bool(std::string_view)> sink)
    : z_(std::make_unique<Zlib>()), max_bytes_(max_bytes), sink_(std::move(sink)) {
  // 16 + MAX_WBITS: a gzip wrapper and nothing else (no zlib or raw deflate).
  if (inflateInit2(&z_->zs, 16 + MAX_WBITS) != Z_OK) {
    fail(GunzipFault::corrupt);
    return;
  }
  z_->live = true;
  inflateGetHeader(&z_->zs, &z_->header);
}

GunzipStream::~GunzipStream() = default;

bool GunzipStream::fail(GunzipFault fault) {
  failed_ = true;
  fault_ = fault;
  return false;
}

bool GunzipStream::inflate_member(std::string_view& compressed) {
  z_stream& zs = z_->zs;
  while (!compressed.empty()) {
    const std::size_t n = std::min(compressed.size(), kMaxInChunk);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(n);
    // Until this piece is used up, or the output buffer had room left
    // (zlib has nothing more to give without input).
    bool ended = false;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(z_->out.data());
      zs.avail_out = static_cast<uInt>(kOutChunk);
      const int rc = inflate(&zs, Z_NO_FLUSH);
      const std::size_t produced = kOutChunk - zs.avail_out;
      if (produced > max_bytes_ - std::min(decoded_, max_bytes_)) return fail(GunzipFault::too_large);
      decoded_ += produced;
      if (produced > 0 && !sink_(std::string_view(z_->out.data(), produced))) return fail(GunzipFault::too_large);
      if (rc == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (rc == Z_DATA_ERROR) return fail(classify(zs.msg));
      if (rc == Z_MEM_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) return fail(GunzipFault::corrupt);
    } while (zs.avail_in > 0 || zs.avail_out == 0);
    compressed.remove_prefix(n - zs.avail_in);
    if (ended) {
      ++members_ended_;
      between_members_ = true;
      return true;
    }
  }
  return true;
}

bool GunzipStream::start_member(std::string_view signature) {
  if (inflateReset(&z_->zs) != Z_OK) return fail(GunzipFault::corrupt);
  z_->header = gz_header{};
  inflateGetHeader(&z_->zs, &z_->header);  // the reset forgot it
  between_members_ = false;
  return inflate_member(signature);
}

bool GunzipStream::feed(std::string_view compressed) {
  if (failed_) return false;
  while (!compressed.empty() && !trailing_) {
    if (!between_members_) {
      if (!inflate_member(compressed)) return false;
      continue;
    }
    // After a member: the gzip signature starts another one; anything else
    // is trailing bytes, ignored as gzip -d ignores them.
    const std::size_t take = std::min<std::size_t>(2 - next_signature_.size(), compressed.size());
    next_signature_.append(compressed.substr(0, take));
    compressed.remove_prefix(take);
    if (next_signature_.size() < 2) break;
    const std::string signature = std::exchange(next_signature_, {});
    if (signature != "\x1f\x8b") {
      trailing_ = true;
      break;
    }
    if (!start_member(signature)) return false;
  }
  return true;
}

bool GunzipStream::finish() {
  if (failed_) return false;
  if (between_members_) return true;  // one lone byte after a member is trailing too
  if (members_ended_ > 0) return fail(GunzipFault::truncated);
  return fail(z_->header.done == 0 ? GunzipFault::bad_header : GunzipFault::truncated);
}

GunzipResult gunzip(std::string_view compressed, std::size_t max_bytes) {
  GunzipResult out;
  ByteCollector data(std::min<std::uint64_t>(max_bytes, ByteCollector::kBlockBytes));
  GunzipStream stream(max_bytes, [&](std::string_view piece) {
    data.append(piece);
    return true;
  });
  if (!stream.feed(compressed) || !stream.finish()) {
    out.fault = stream.fault();
    return out;
  }
  out.ok = true;
  out.data = data.take();
  return out;
}

std::string_view gunzip_fault_text(GunzipFault fault) {
  switch (fault) {
    case GunzipFault::bad_header:
      return kGzipBadHeader;
    case GunzipFault::corrupt:
      return kGzipCorrupt;
    case GunzipFault::bad_checksum:
      return kGzipBadChecksum;
    case GunzipFault::truncated:
      return kGzipTruncated;
    case GunzipFault::too_large:
      return "";
  }
  return "";
}

}  // namespace qm
