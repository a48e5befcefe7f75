#pragma once

// Verification of minisign signatures with libsodium: the public key as the
// build carries it, the signature file, and the check of a file against
// both. Both algorithms are accepted: "Ed" signs the file's bytes, "ED"
// signs their BLAKE2b-512 hash (minisign's default since 0.8). The key id of
// the signature must be the key's, and the global signature over the
// signature and its trusted comment must verify too, so neither the file nor
// the comment can be swapped.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/common/result.h"

namespace qm::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the base64 encoding of a minisign public-key
// file (an "untrusted comment:" line, then the base64 of "Ed", the key id and
// the Ed25519 key). Fails with "the update key is not a minisign public key"
// on any other text.
Result<PublicKey> parse_public_key(std::string_view base64_key_file);

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 hash
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Reads the text of a .minisig file (four lines: untrusted comment,
// signature, trusted comment, global signature). Fails with "the update
// signature is malformed" otherwise.
Result<Signature> parse_signature(std::string_view signature_file);

// Checks `file` against `signature` with `key`. Failures:
//   "the update is signed with another key" (key ids differ),
//   "the update signature does not match the package",
//   "the update signature's trusted comment does not verify",
//   or the system's text when the file cannot be read.
Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

// Decodes standard base64 (with padding); false on anything else.
bool base64_decode(std::string_view text, std::string& out);

}  // namespace qm::update
