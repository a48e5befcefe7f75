#pragma once

// A minisign key pair made for one test run with Debian's `minisign`
// (passwordless), signing files with either of its two algorithms. Tests
// skip when the program is not installed.

#include <sodium.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace qm::testing_support {

inline bool minisign_available() { return std::system("minisign -v >/dev/null 2>&1") == 0; }

class MinisignKeys {
 public:
  // Makes the pair in a folder of its own; ok() says whether it worked.
  MinisignKeys() {
    const std::string cmd = "minisign -G -W -p '" + public_file().string() + "' -s '" + secret_file().string() +
                            "' >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }

  bool ok() const { return ok_; }

  // The key as the build setting holds it: the base64 of the key file.
  std::string public_key_setting() const {
    const std::string file = read_file(public_file());
    std::string out(sodium_base64_encoded_len(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  }

  // Signs `file` (the hashed "ED" form, or "Ed" when `legacy`) and answers
  // the .minisig text, empty on failure.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1765843200\tfile:package") const {
    const std::filesystem::path out = dir_ / "signature.minisig";
    const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret_file().string() +
                            "' -m '" + file.string() + "' -x '" + out.string() + "' -t '" + trusted_comment +
                            "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return read_file(out);
  }

 private:
  std::filesystem::path public_file() const { return dir_ / "key.pub"; }
  std::filesystem::path secret_file() const { return dir_ / "key.sec"; }

  TempDir dir_;
  bool ok_ = false;
};

}  // namespace qm::testing_support
