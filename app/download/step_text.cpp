#include "app/download/step_text.h"

#include <algorithm>
#include <utility>

#include "app/common/utf8.h"

namespace qm {

StepTextDecoder::StepTextDecoder(std::uint64_t max_bytes)
    : max_bytes_(max_bytes),
      text_(std::min(max_bytes, ByteCollector::kBlockBytes)),
      gunzip_(max_bytes, [this](std::string_view bytes) {
        return sniff(outer_head_, outer_held_, bytes, false, false);
      }) {}

bool StepTextDecoder::too_large() const {
  if (too_large_) return true;
  if (ok_ || too_deep_) return false;
  // A stream whose consumer refused a piece reports too_large: the inner
  // stream's own fault is the one that counts.
  if (inner_ && inner_->failed()) return inner_->fault() == GunzipFault::too_large;
  return gunzip_.fault() == GunzipFault::too_large;
}

bool StepTextDecoder::sniff(std::string& head, Held& held, std::string_view bytes, bool at_end, bool inner) {
  if (held != Held::unknown) return take_decoded(bytes, inner, held);
  if (head.size() + bytes.size() < 2 && !at_end) {
    head.append(bytes);
    return true;
  }
  const std::string first = head + std::string(bytes.substr(0, 2 - std::min<std::size_t>(head.size(), 2)));
  held = first.starts_with("\x1f\x8b") ? Held::gzip : Held::text;
  const std::string collected = std::exchange(head, {});
  return take_decoded(collected, inner, held) && take_decoded(bytes, inner, held);
}

bool StepTextDecoder::take_decoded(std::string_view bytes, bool inner, Held held) {
  if (bytes.empty()) return true;
  if (held == Held::text) return take_bytes(bytes);
  if (inner) {
    too_deep_ = true;
    return false;
  }
  if (!inner_) {
    inner_ = std::make_unique<GunzipStream>(max_bytes_, [this](std::string_view decoded) {
      return sniff(inner_head_, inner_held_, decoded, false, true);
    });
  }
  return inner_->feed(bytes);
}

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
  // A stream shorter than two bytes is handed on now; then the inner one ends.
  ok_ = ok_ && sniff(outer_head_, outer_held_, {}, true, false);
  if (ok_ && inner_) ok_ = inner_->finish() && sniff(inner_head_, inner_held_, {}, true, true);
  if (ok_ && !carry_.empty()) {
    scratch_.clear();
    utf8::append_text_lossy(carry_, true, scratch_);
    carry_.clear();
    ok_ = keep_scratch();
  }
  if (!ok_) {
    if (too_large()) return fail(std::string(kStepTooLarge));
    if (too_deep_) return fail(std::string(kStepNestedTooDeep));
    // The outer stream's fault, or the inner one's when the outer was whole.
    const GunzipStream& faulty = inner_ && inner_->failed() ? *inner_ : gunzip_;
    return fail(std::string(kStepDecodeFailed) + std::string(gunzip_fault_text(faulty.fault())));
  }
  return text_.take();
}

}  // namespace qm
