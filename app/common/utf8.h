#pragma once

// UTF-8 checks and lossy conversion of raw bytes (file names, program output,
// downloaded text) into text: every ill-formed sequence becomes U+FFFD, one
// replacement per maximal ill-formed subpart, as Unicode recommends.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::utf8 {

// Length of the well-formed sequence starting at s[i], or 0 with `bad` set to
// the length of the maximal ill-formed subpart (at least 1).
inline std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char b = byte(i + k);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    bad = k + 1;
  }
  return need + 1;
}

// Whether the eight bytes from s[i] on are all ASCII. Most text is, so the
// readers below step over it eight bytes at a time.
inline bool ascii_word_at(std::string_view s, std::size_t i) {
  if (i + 8 > s.size()) return false;
  std::uint64_t word;
  std::memcpy(&word, s.data() + i, 8);
  return (word & 0x8080808080808080ull) == 0;
}

inline bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (ascii_word_at(s, i)) {
      i += 8;
      continue;
    }
    std::size_t bad;
    std::size_t n = sequence_length(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Appends the text of `bytes` to `out`, each ill-formed sequence replaced by
// U+FFFD, for bytes that arrive in pieces: unless `last`, a sequence cut at
// the end of `bytes` (at most three bytes) is left for the next call, which
// must begin with them. Returns how many bytes were used.
inline std::size_t append_text_lossy(std::string_view s, bool last, std::string& out) {
  std::size_t run = 0;  // the start of the well-formed bytes not yet appended
  std::size_t i = 0;
  while (i < s.size()) {
    if (ascii_word_at(s, i)) {
      i += 8;
      continue;
    }
    std::size_t bad;
    const std::size_t n = sequence_length(s, i, bad);
    if (n > 0) {
      i += n;
      continue;
    }
    out.append(s.substr(run, i - run));
    if (!last && i + bad == s.size()) return i;  // the next bytes may complete it
    out += "\xEF\xBF\xBD";
    i += bad;
    run = i;
  }
  out.append(s.substr(run, i - run));
  return i;
}

inline std::string to_text_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_text_lossy(s, true, out);
  return out;
}

// As above, handing back the bytes themselves when they are well-formed, so
// a large text that needs no repair is never copied.
inline std::string to_text_lossy(std::string&& bytes) {
  if (is_valid(bytes)) return std::move(bytes);
  return to_text_lossy(std::string_view(bytes));
}

// A path as text for messages and log fields.
inline std::string path_text(const std::filesystem::path& path) { return to_text_lossy(std::string_view(path.native())); }

}  // namespace qm::utf8
