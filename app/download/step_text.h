#pragma once

// The decoding of a STEP answer body as it arrives: one gzip member (always
// gzip, whatever the headers say), its bytes made UTF-8 text with each
// ill-formed sequence replaced by U+FFFD, and the model's size cap. Neither
// the compressed body nor the decoded bytes are kept; only the text grows,
// in blocks, so decoding a model costs about its text's size in memory.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/common/result.h"
#include "app/download/byte_collector.h"
#include "app/download/gunzip.h"

namespace qm {

inline constexpr std::string_view kStepDecodeFailed = "failed to decompress STEP: ";
inline constexpr std::string_view kStepTooLarge = "failed to decompress STEP: model too large";

class StepTextDecoder {
 public:
  // `max_bytes`: the most bytes the decoded model, and the text made of it,
  // may hold.
  explicit StepTextDecoder(std::uint64_t max_bytes);

  // Decodes the next piece of the body; false once the decoding has failed
  // (the rest of the body is of no use).
  bool feed(std::string_view compressed);

  // After the last piece: the text, or kStepDecodeFailed and the decoder's
  // text (gunzip_fault_text), or kStepTooLarge.
  Result<std::string> finish();

  // Whether the decoding stopped at the size cap.
  bool too_large() const { return too_large_ || (!ok_ && gunzip_.fault() == GunzipFault::too_large); }


 private:
  bool take_bytes(std::string_view bytes);
  bool keep_scratch();  // false when the text would pass the cap

  std::uint64_t max_bytes_;
  ByteCollector text_;
  std::string carry_;    // a UTF-8 sequence cut between two pieces
  std::string scratch_;  // one piece's text
  GunzipStream gunzip_;
  bool ok_ = true;
  bool too_large_ = false;  // the text would have passed the cap
};

}  // namespace qm
