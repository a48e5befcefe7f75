/*
 * Fills string blocks to capacity one after another and joins them on take, with size_ counting
 * the bytes held, from which both the next block's reservation and the joined string's are worked
 * out.
 */
#include "app/download/byte_collector.h"

#include <algorithm>

namespace qm {

void ByteCollector::append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      // Reserved whole: a block never reallocates. A body that outgrows the
      // expected size goes on in full blocks.
      const std::uint64_t left = expected_bytes_ > size_ ? expected_bytes_ - size_ : kBlockBytes;
      blocks_.emplace_back().reserve(static_cast<std::size_t>(std::clamp<std::uint64_t>(left, 1, kBlockBytes)));
    }
    std::string& block = blocks_.back();
    const std::size_t n = std::min(bytes.size(), block.capacity() - block.size());
    block.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    size_ += n;
  }
}

std::string ByteCollector::take() {
  std::string out;
  if (blocks_.size() == 1) {
    out = std::move(blocks_.front());
  } else if (!blocks_.empty()) {
    out.reserve(static_cast<std::size_t>(size_));
    for (auto& block : blocks_) {
      out.append(block);
      // Swapping with a temporary frees the buffer at once; clear() may keep the capacity, so the
      // blocks would pile up beside out.
      std::string().swap(block);
    }
  }
  blocks_.clear();
  size_ = 0;
  return out;
}

}  // namespace qm
