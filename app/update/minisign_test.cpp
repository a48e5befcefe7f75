// The verifier against signatures made by Debian's minisign.
#include "app/update/minisign.h"

#include <gtest/gtest.h>

#include "tests/support/minisign_keys.h"
#include "tests/support/temp_dir.h"

namespace qm::update {
namespace {

using testing_support::MinisignKeys;
using testing_support::TempDir;

// Runs the parsers and verifier against signatures produced by the minisign tool, over a small
// package file written to a temporary directory. SetUp parses the public key once into key_, and
// the tests then sign file_, alter one input and compare the exact error text. check() chains
// parsing and verification for tests that only need the final status. Where the tool is
// unavailable, SetUp skips the fixture's tests.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::minisign_available()) GTEST_SKIP() << "minisign is not installed";
    ASSERT_TRUE(keys_.ok());
    // The explicit length of 26 keeps the embedded zero byte, where a plain C string would end
    // after 14 characters.
    file_ = dir_.write("package.tar.gz", std::string("package bytes \x00\x01\x02 and more", 26));
    auto key = parse_public_key(keys_.public_key_setting());
    ASSERT_TRUE(key) << key.error();
    key_ = *key;
  }

  Status check(const std::string& minisig) const {
    auto signature = parse_signature(minisig);
    // A parse error becomes the returned status, so malformed text and failed verification can be
    // compared in the same way.
    if (!signature) return signature.error();
    return verify_file(key_, *signature, file_);
  }

  MinisignKeys keys_;
  TempDir dir_;
  std::filesystem::path file_;
  PublicKey key_;
};

TEST_F(MinisignTest, AcceptsBothSignatureForms) {
  for (bool legacy : {false, true}) {
    const std::string minisig = keys_.sign(file_, legacy);
    ASSERT_FALSE(minisig.empty());
    auto signature = parse_signature(minisig);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(signature->trusted_comment, "timestamp:1765843200\tfile:package");
    Status verified = verify_file(key_, *signature, file_);
    EXPECT_TRUE(verified) << (legacy ? "Ed: " : "ED: ") << verified.error();
  }
}

TEST_F(MinisignTest, RejectsAFlippedByteInTheFile) {
  for (bool legacy : {false, true}) {
    const std::string minisig = keys_.sign(file_, legacy);
    std::string bytes = testing_support::read_file(file_);
    // Flips the lowest bit of the fourth byte, turning 'k' into 'j'; the length stays the same, so
    // only the content differs.
    bytes[3] ^= 0x01;
    auto tampered = dir_.write("tampered.tar.gz", bytes);
    auto signature = parse_signature(minisig);
    ASSERT_TRUE(signature);
    Status verified = verify_file(key_, *signature, tampered);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "the update signature does not match the package");
  }
}

// Replaces one character of the line `index` (0-based) of a .minisig text.
std::string change_line(const std::string& minisig, int index, std::size_t at) {
  std::size_t start = 0;
  // Each pass moves just past the next line end, so index 0 stays at the start and index 2 lands
  // on the third line.
  for (int i = 0; i < index; ++i) start = minisig.find('\n', start) + 1;
  std::string out = minisig;
  char& c = out[start + at];
  // The replacement differs from the old character and belongs to the base64 alphabet, so an
  // altered signature line still decodes and the failure comes from verification.
  c = c == 'A' ? 'B' : 'A';
  return out;
}

TEST_F(MinisignTest, RejectsChangedSignatureParts) {
  const std::string minisig = keys_.sign(file_);
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  const std::string trusted_prefix = "trusted comment: ";
  // The expected errors follow verify_file's order. Character 30 carries bits of decoded bytes 22
  // and 23, inside the signature at 10..73, so the file check fails before the comment is looked
  // at. A changed comment leaves the file check passing and fails the second one.
  const Case cases[] = {
      // Characters 2..13 of the signature line encode the key id, 20 on the signature.
      {"key id", change_line(minisig, 1, 5), "the update is signed with another key"},
      {"signature", change_line(minisig, 1, 30), "the update signature does not match the package"},
      {"trusted comment", change_line(minisig, 2, trusted_prefix.size() + 2),
       "the update signature's trusted comment does not verify"},
      {"global signature", change_line(minisig, 3, 10), "the update signature's trusted comment does not verify"},
      {"no trusted comment line", minisig.substr(0, minisig.find("trusted comment:")),
       "the update signature is malformed"},
      {"not base64", change_line(minisig, 1, 0).replace(minisig.find('\n') + 1, 1, "*"),
       "the update signature is malformed"},
  };
  for (const Case& c : cases) {
    Status verified = check(c.text);
    ASSERT_FALSE(verified) << c.what;
    EXPECT_EQ(verified.error(), c.error) << c.what;
  }
}

TEST_F(MinisignTest, RejectsASignatureOfAnotherKey) {
  MinisignKeys other;
  ASSERT_TRUE(other.ok());
  // This signature is well formed and covers the right file, so parsing succeeds and the key id
  // comparison is what refuses it.
  Status verified = check(other.sign(file_));
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "the update is signed with another key");
}

// Uses no fixture, so it also runs where minisign is not installed.
TEST(MinisignKey, RejectsTextsThatAreNotAKeyFile) {
  // The texts fail at different steps: spaces stop the base64 decoding, a lone comment line fails
  // the two-line rule, and the short key line fails the 42-byte size.
  const char* cases[] = {
      "",
      "not base64 at all",
      // base64 of "untrusted comment: x\n" alone
      "dW50cnVzdGVkIGNvbW1lbnQ6IHgK",
      // base64 of "untrusted comment: x\nRWQ=\n" (a key line too short)
      "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRPQo=",
  };
  for (const char* text : cases) {
    auto key = parse_public_key(text);
    ASSERT_FALSE(key) << text;
    EXPECT_EQ(key.error(), "the update key is not a minisign public key");
  }
}

}  // namespace
}  // namespace qm::update
