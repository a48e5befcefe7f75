// The part sources' texts, read and written by their one word list.
#include "app/common/part_source.h"

namespace qm {

std::string_view to_string(PartSource source) { return word_text(kPartSourceWords, source); }

std::optional<PartSource> parse_part_source(std::string_view text) {
  return word_value<PartSource>(kPartSourceWords, text);
}

SentPartSource::SentPartSource(const std::optional<std::string>& sent)
    : key_text(sent ? *sent : std::string(to_string(PartSource::jlc))),
      catalogue(sent ? parse_part_source(*sent).value_or(PartSource::jlc) : PartSource::jlc) {}

}  // namespace qm
