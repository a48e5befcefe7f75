#include "app/download/step_text.h"

#include <algorithm>

#include "app/common/utf8.h"

namespace qm {

StepTextDecoder::StepTextDecoder(std::uint64_t max_bytes)
    : max_bytes_(max_bytes),
      text_(std::min(max_bytes, ByteCollector::kBlockBytes)),
      gunzip_(max_bytes, [this](std::string_view bytes) { return take_bytes(bytes); }) {}

bool StepTextDecoder::take_bytes(std::string_view bytes) {
  scratch_.clear();
  if (!carry_.empty()) {
    // A sequence is at most four bytes: the cut one ends within this
    // piece's first three, unless the piece is shorter still.
    const std::size_t carried = carry_.size();
    carry_.append(bytes.substr(0, 3));
    const std::size_t done = utf8::append_text_lossy(carry_, false, scratch_);
    if (done < carried) {
      carry_.erase(0, done);  // the whole piece is in it now
      return keep_scratch();
    }
    bytes.remove_prefix(done - carried);
    carry_.clear();
  }
  const std::size_t done = utf8::append_text_lossy(bytes, false, scratch_);
  carry_.assign(bytes.substr(done));
  return keep_scratch();
}

bool StepTextDecoder::keep_scratch() {
  // Text is never shorter than its bytes, so this cap covers the bytes too.
  if (scratch_.size() > max_bytes_ - text_.size()) {
    too_large_ = true;
    return false;
  }
  text_.append(scratch_);
  return true;
}

bool StepTextDecoder::feed(std::string_view compressed) {
  ok_ = ok_ && gunzip_.feed(compressed);
  return ok_;
}

Result<std::string> StepTextDecoder::finish() {
  ok_ = ok_ && gunzip_.finish();
  if (ok_ && !carry_.empty()) {
    scratch_.clear();
    utf8::append_text_lossy(carry_, true, scratch_);
    carry_.clear();
    ok_ = keep_scratch();
  }
  if (!ok_) {
    if (too_large()) return fail(std::string(kStepTooLarge));
    return fail(std::string(kStepDecodeFailed) + std::string(gunzip_fault_text(gunzip_.fault())));
  }
  return text_.take();
}

}  // namespace qm
