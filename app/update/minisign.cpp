// minisign signature checks (see minisign.h).
#include "app/update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "app/platform/file_io.h"
#include "app/platform/os_error.h"

namespace qm::update {
namespace {

// Parses minisign keys and signatures, then checks a file against them. Both parsers split text
// into lines, decode the base64 ones and copy fixed byte ranges into arrays, refusing wrong line
// counts, prefixes or sizes with one message per kind of input. verify_file takes those parsed
// values, compares key ids, streams the file, and verifies two signatures with the same key: first
// the file's, then the one covering the trusted comment. The first failure decides which message
// is returned.
constexpr std::string_view kBadKey = "the update key is not a minisign public key";
constexpr std::string_view kBadSignature = "the update signature is malformed";
constexpr std::string_view kOtherKey = "the update is signed with another key";
constexpr std::string_view kFileMismatch = "the update signature does not match the package";
constexpr std::string_view kCommentMismatch = "the update signature's trusted comment does not verify";

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. A final line end adds no empty line:
  // "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and "".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// sodium_init returns 1 when the library is already initialised, so repeated calls count as
// success.
bool init_sodium() { return sodium_init() >= 0; }

}  // namespace

bool base64_decode(std::string_view text, std::string& out) {
  // Rounds up to leave room for any input length: 5 characters get 6 bytes, 56 get 45. The true
  // length is set after decoding; on failure `out` keeps this buffer size.
  out.assign(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder can stop at a foreign character and still return 0, so the
  // end must also be compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.resize(length);
  return true;
}

Result<PublicKey> parse_public_key(std::string_view base64_key_file) {
  std::string file;
  if (!base64_decode(base64_key_file, file)) return fail(std::string(kBadKey));
  auto lines = split_lines(file);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted) return fail(std::string(kBadKey));
  std::string raw;
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the copies from
  // offsets 2 and 10.
  if (!base64_decode(lines[1], raw) || raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) {
    return fail(std::string(kBadKey));
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view signature_file) {
  auto lines = split_lines(signature_file);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted) {
    return fail(std::string(kBadSignature));
  }
  std::string raw;
  std::string global;
  // The first blob is 2 + 8 + 64 = 74 bytes; the global signature is a bare 64 with no header.
  // Checking sizes here keeps the fixed-length copies below in bounds.
  if (!base64_decode(lines[1], raw) || raw.size() != 74 || !base64_decode(lines[3], global) || global.size() != 64) {
    return fail(std::string(kBadSignature));
  }
  Signature signature;
  // The two tags differ only in the case of the second letter. "Ed" passes through with prehashed
  // left false.
  if (raw.compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (raw.compare(0, 2, "Ed") != 0) {
    return fail(std::string(kBadSignature));
  }
  std::memcpy(signature.key_id.data(), raw.data() + 2, 8);
  std::memcpy(signature.signature.data(), raw.data() + 10, 64);
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(signature.global_signature.data(), global.data(), 64);
  return signature;
}

Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
  if (!init_sodium()) return fail("the signature library could not start");
  // Compared before the file is opened, so a different key gets its own message and costs no
  // reading.
  if (signature.key_id != key.key_id) return fail(std::string(kOtherKey));

  std::vector<unsigned char> message;
  crypto_generichash_state hash;
  if (signature.prehashed) crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  // A prehashed signature covers a hash of the file, so the file is never
  // held whole; a legacy one signs the bytes themselves.
  const int error = platform::read_file_pieces(file, [&](std::string_view piece) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    if (signature.prehashed) {
      crypto_generichash_update(&hash, bytes, piece.size());
    } else {
      message.insert(message.end(), bytes, bytes + piece.size());
    }
    return true;
  });
  // Checked before the hash is finished, so a partly read file is reported as a read failure and
  // not as a mismatch.
  if (error != 0) return fail(platform::read_failure_text(error, 0));
  if (signature.prehashed) {
    // The digest takes the place of the file's bytes in `message`, so one verify call serves both
    // forms.
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&hash, message.data(), message.size());
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
    return fail(std::string(kFileMismatch));
  }

  // The global signature covers the 64 signature bytes followed by the comment text without its
  // prefix; a 10-character comment makes 74 bytes. This order must match what the signer used.
  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return fail(std::string(kCommentMismatch));
  }
  return ok_status();
}

}  // namespace qm::update
