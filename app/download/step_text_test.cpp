// The STEP body decoded as it arrives gives what decoding it whole gives,
// wherever the pieces are cut (inside a gzip header, inside a UTF-8
// sequence), and the text cap counts the repaired text.
#include "app/download/step_text.h"

#include <gtest/gtest.h>

#include "app/common/utf8.h"
#include "tools/parts-api-sim/gzip_bytes.h"

namespace qm {
namespace {

Result<std::string> decode_in_pieces(const std::string& body, std::size_t piece, std::uint64_t max_bytes) {
  StepTextDecoder decoder(max_bytes);
  for (std::size_t at = 0; at < body.size(); at += piece) {
    if (!decoder.feed(std::string_view(body).substr(at, piece))) break;
  }
  return decoder.finish();
}

struct TextCase {
  const char* name;
  std::string text;
};

class StepTextPieces : public ::testing::TestWithParam<TextCase> {};

TEST_P(StepTextPieces, MatchWholeDecodingAtEveryCut) {
  const std::string& text = GetParam().text;
  const std::string want = utf8::to_text_lossy(std::string_view(text));
  // Stored gzip (level 0) hands on decoded pieces exactly where the body
  // was cut, so a cut lands inside every sequence at some piece size.
  for (const std::string& body : {sim::gzip_bytes(text), sim::gzip_bytes(text, 0)}) {
    for (std::size_t piece : {1, 2, 3, 5, 7, 64}) {
      auto got = decode_in_pieces(body, piece, 1 << 20);
      ASSERT_TRUE(got.ok()) << piece << ": " << got.error();
      EXPECT_EQ(*got, want) << "pieces of " << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StepTextPieces,
    ::testing::Values(TextCase{"Ascii", "ISO-10303-21;\nHEADER;\nENDSEC;\n"},
                      TextCase{"WellFormed", "é 😀 € \xF4\x8F\xBF\xBF end"},
                      TextCase{"IllFormed", "a\xFF" "b\xE2\x82x\xF0\x9F\x98 \xED\xA0\x80\xC0\xAF"},
                      TextCase{"CutAtTheEnd", "model \xF0\x9F\x98"},
                      TextCase{"LoneLeadAtTheEnd", "model \xE2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StepTextCap, CountsTheRepairedText) {
  // 100 bad bytes become 300 bytes of text: over a cap of 200 although the
  // model itself is 100 bytes.
  const std::string bad(100, '\xFF');
  EXPECT_EQ(decode_in_pieces(sim::gzip_bytes(bad), 7, 200).error(), std::string(kStepTooLarge));
  auto fits = decode_in_pieces(sim::gzip_bytes(bad), 7, 300);
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits->size(), 300u);
}

TEST(StepTextCap, StopsAtTheFirstBytesOfABodyThatIsNoGzip) {
  StepTextDecoder decoder(1 << 20);
  EXPECT_FALSE(decoder.feed("ISO-10303-21;\n"));
  EXPECT_FALSE(decoder.too_large());
  EXPECT_EQ(decoder.finish().error(), "failed to decompress STEP: invalid gzip header");
}

}  // namespace
}  // namespace qm
