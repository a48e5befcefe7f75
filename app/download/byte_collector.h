#pragma once

// Collects a body that arrives in pieces into one string, for answers read
// whole into memory. A string grown by appending copies itself at every
// doubling, briefly holding its old and new buffers (up to twice the body);
// the pieces are kept in blocks instead, each reserved once, and joined at
// the end block by block, each freed as soon as it is copied. Blocks of
// kBlockBytes are large enough that the allocator maps them on their own and
// gives their memory back when they are freed, so the peak stays near the
// body's size plus one block. A body of one block is handed over without a
// copy. Knows nothing of limits: the caller stops appending at its cap.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class ByteCollector {
 public:
  // 32 MiB: glibc serves a request this large by a mapping of its own at
  // any setting of its dynamic mmap threshold (whose ceiling this is).
  static constexpr std::uint64_t kBlockBytes = 32ull * 1024 * 1024;

  // `expected_bytes`: at most how many bytes will come (the caller's cap or
  // the answer's Content-Length), so a small body reserves no whole block.
  explicit ByteCollector(std::uint64_t expected_bytes = kBlockBytes) : expected_bytes_(expected_bytes) {}

  void append(std::string_view bytes);
  std::uint64_t size() const { return size_; }

  // Everything appended, as one string; the collector is empty afterwards.
  std::string take();

 private:
  std::uint64_t expected_bytes_;
  std::uint64_t size_ = 0;
  std::vector<std::string> blocks_;
};

}  // namespace qm
