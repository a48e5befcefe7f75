// The STEP body decoded as it arrives gives what decoding it whole gives,
// wherever the pieces are cut (inside a gzip header, inside a UTF-8
// sequence), and the text cap counts the repaired text. Every member of a
// multi-member body is decoded, and a gzip model gzipped again for the
// transfer is decoded through both layers.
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

// Bodies of several members, or of a gzip inside a gzip, and how they
// decode at every piece size: the text, or the failure.
struct BodyCase {
  const char* name;
  std::string body;
  std::string text;   // when it decodes
  std::string error;  // "" when it decodes
};

std::string gz(const std::string& data) { return sim::gzip_bytes(data); }
std::string cut(const std::string& data, std::size_t drop) { return data.substr(0, data.size() - drop); }
std::string flip_crc(std::string member) {
  member[member.size() - 8] ^= 0x01;
  return member;
}

const std::string kHead = "ISO-10303-21;\nHEADER;\n";
const std::string kData = "DATA;\n#1=CARTESIAN_POINT('',(0.,0.,0.));\n";
const std::string kEnd = "ENDSEC;\nEND-ISO-10303-21;\n";

std::string many_members() {
  std::string body;
  for (int i = 0; i < 50; ++i) body += gz("#" + std::to_string(i) + ";\n");
  return body;
}
std::string many_lines() {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "#" + std::to_string(i) + ";\n";
  return text;
}

class StepBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(StepBodies, DecodeEveryMemberAndLayer) {
  const BodyCase& c = GetParam();
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}, c.body.size()}) {
    auto got = decode_in_pieces(c.body, piece, 1 << 20);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << "pieces of " << piece << ": " << got.error();
      EXPECT_EQ(*got, c.text) << "pieces of " << piece;
    } else {
      ASSERT_FALSE(got.ok()) << "pieces of " << piece;
      EXPECT_EQ(got.error(), c.error) << "pieces of " << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, StepBodies,
    ::testing::Values(
        BodyCase{"TwoMembers", gz(kHead) + gz(kData + kEnd), kHead + kData + kEnd, ""},
        BodyCase{"FiftyMembers", many_members(), many_lines(), ""},
        BodyCase{"AnEmptyMember", gz(kHead) + gz("") + gz(kEnd), kHead + kEnd, ""},
        BodyCase{"TrailingZerosIgnored", gz(kHead) + std::string(5, '\0'), kHead, ""},
        BodyCase{"OneTrailingByteIgnored", gz(kHead) + "\x1f", kHead, ""},
        BodyCase{"SecondMemberCut", gz(kHead) + cut(gz(kEnd), 4), "",
                 "failed to decompress STEP: unexpected end of gzip stream"},
        BodyCase{"SecondMemberCutInItsHeader", gz(kHead) + gz(kEnd).substr(0, 6), "",
                 "failed to decompress STEP: unexpected end of gzip stream"},
        BodyCase{"SecondMemberChecksumWrong", gz(kHead) + flip_crc(gz(kEnd)), "",
                 "failed to decompress STEP: corrupt gzip stream does not have a matching checksum"},
        BodyCase{"GzipInsideGzip", gz(gz(kHead + kData + kEnd)), kHead + kData + kEnd, ""},
        BodyCase{"MembersInsideMembers", gz(gz(kHead) + gz(kData)) + gz(gz(kEnd)), kHead + kData + kEnd, ""},
        BodyCase{"InsideChecksumWrong", gz(flip_crc(gz(kHead))), "",
                 "failed to decompress STEP: corrupt gzip stream does not have a matching checksum"},
        BodyCase{"InsideCut", gz(cut(gz(kHead), 3)), "", "failed to decompress STEP: unexpected end of gzip stream"},
        BodyCase{"ThreeLayers", gz(gz(gz(kHead))), "",
                 "failed to decompress STEP: the model is compressed more than twice"},
        // One byte of text: too short to tell, still text.
        BodyCase{"OneByteModel", gz("I"), "I", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The cap holds for all members together, and through both layers.
TEST(StepTextCap, CountsEveryMemberAndTheInnerLayer) {
  const std::string part(300, 'x');
  std::string members;
  for (int i = 0; i < 4; ++i) members += gz(part);
  EXPECT_EQ(decode_in_pieces(members, 64, 1000).error(), std::string(kStepTooLarge));
  EXPECT_EQ(decode_in_pieces(members, 64, 1200)->size(), 1200u);
  EXPECT_EQ(decode_in_pieces(gz(gz(std::string(1001, 'x'))), 64, 1000).error(), std::string(kStepTooLarge));
}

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
