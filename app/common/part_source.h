#pragma once

// The catalogue a part comes from. Between the page, the libraries and the
// back end it is text ("jlc", "mouser", "digikey"); code that acts on it
// reads the text once into a PartSource.

#include <optional>
#include <string>
#include <string_view>

#include "app/common/closed_words.h"

namespace qm {

enum class PartSource { jlc, mouser, digikey };

// The sources' texts in the enum's order (the command rows carry them too).
inline constexpr std::string_view kPartSourceWords[] = {"jlc", "mouser", "digikey"};

// The source's text: "jlc", "mouser" or "digikey".
std::string_view to_string(PartSource source);

// The source `text` names, compared exactly, case and all ("Mouser" names
// none); nothing for any other text. What a text naming no source means is
// the caller's rule.
std::optional<PartSource> parse_part_source(std::string_view text);

// A part's source as a command receives it, read once where it arrives:
// the text that keys the part (as sent, "jlc" when none was) and the
// catalogue it is fetched from (jlc also for a text that names none:
// "Mouser" keys as "Mouser" and is fetched as an LCSC part).
struct SentPartSource {
  SentPartSource(const std::optional<std::string>& sent);  // NOLINT: converts the argument as sent
  SentPartSource(std::nullopt_t) : SentPartSource(std::optional<std::string>()) {}  // NOLINT

  std::string key_text;
  PartSource catalogue;
};

}  // namespace qm
