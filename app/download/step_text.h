#pragma once

// The decoding of a STEP answer body as it arrives: a gzip stream (always
// gzip, whatever the headers say; every member of it), its bytes made UTF-8
// text with each ill-formed sequence replaced by U+FFFD, and the model's
// size cap. A server that compresses the gzip model again for the transfer
// (Content-Encoding: gzip, which the client does not undo) sends a gzip
// stream inside a gzip stream: when the decoded bytes begin with the gzip
// signature, which no STEP text does, they are decoded once more. A third
// layer is refused. Neither the compressed body nor the decoded bytes are
// kept; only the text grows, in blocks, so decoding a model costs about its
// text's size in memory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/common/result.h"
#include "app/download/byte_collector.h"
#include "app/download/gunzip.h"

namespace qm {

inline constexpr std::string_view kStepDecodeFailed = "failed to decompress STEP: ";
inline constexpr std::string_view kStepTooLarge = "failed to decompress STEP: model too large";
inline constexpr std::string_view kStepNestedTooDeep =
    "failed to decompress STEP: the model is compressed more than twice";

class StepTextDecoder {
 public:
  // `max_bytes`: the most bytes the decoded model, and the text made of it,
  // may hold.
  explicit StepTextDecoder(std::uint64_t max_bytes);

  // Decodes the next piece of the body; false once the decoding has failed
  // (the rest of the body is of no use).
  bool feed(std::string_view compressed);

  // After the last piece: the text, or kStepDecodeFailed and the decoder's
  // text (gunzip_fault_text) of the outer or the inner stream, or
  // kStepTooLarge, or kStepNestedTooDeep.
  Result<std::string> finish();

  // Whether the decoding stopped at the size cap.
  bool too_large() const;


 private:
  // What the first bytes of a decoded stream said it holds.
  enum class Held { unknown, text, gzip };
  // Collects a decoded stream's first two bytes, then hands everything on
  // to `held`'s consumer; `at_end` hands on what was collected.
  bool sniff(std::string& head, Held& held, std::string_view bytes, bool at_end, bool inner);
  bool take_decoded(std::string_view bytes, bool inner, Held held);
  bool take_bytes(std::string_view bytes);
  bool keep_scratch();  // false when the text would pass the cap

  std::uint64_t max_bytes_;
  ByteCollector text_;
  std::string carry_;    // a UTF-8 sequence cut between two pieces
  std::string scratch_;  // one piece's text
  GunzipStream gunzip_;
  std::string outer_head_, inner_head_;  // the first bytes of each decoded stream, until there are two
  Held outer_held_ = Held::unknown, inner_held_ = Held::unknown;
  std::unique_ptr<GunzipStream> inner_;  // the gzip inside the gzip, once seen
  bool ok_ = true;
  bool too_large_ = false;  // the text would have passed the cap
  bool too_deep_ = false;   // a third gzip layer
};

}  // namespace qm
